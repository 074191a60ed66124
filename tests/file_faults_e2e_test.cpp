// The file service under faults from outside, the real programs against a
// virtual Dragon: a write past the file-size limit (ulimit -f) and symbolic
// links in the home directory (drive C:) that lead out of it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "dragon_sim/dragon_client.hpp"
#include "e2e_support.hpp"

namespace mk::e2e {
namespace {

using bytes = std::vector<std::uint8_t>;

constexpr auto start_timeout = 10s;
constexpr auto exit_timeout = 3s;

struct program_case {
    const char* name;
    const char* path;
};
void PrintTo(const program_case& c, std::ostream* os) {
    *os << c.name;
}
const program_case program_cases[] = {{"lpt", MIKORDA_LPT_BIN}, {"pio", MIKORDA_PIO_BIN}};

class file_faults_e2e : public ::testing::TestWithParam<program_case> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root_.ok());
        home_ = root_.path() / "home";
        fs::create_directories(home_);
    }

    const fs::path& home() const { return home_; }

    // Starts the program headless on a loopback port, through /bin/sh when
    // a shell line must set something up first ("ulimit -f 64; "); returns
    // the Dragon's endpoint.
    std::string start(const std::string& shell_prefix = {}) {
        std::vector<std::string> args = {"--ui=headless", "--no-banner",
                                         "--link=tcp-listen:127.0.0.1:0"};
        spawn_options o{GetParam().path, args, home_, {}, root_.path() / "server.err"};
        if (!shell_prefix.empty()) {
            o.program = "/bin/sh";
            o.args = {"-c", shell_prefix + "exec \"$0\" \"$@\"", GetParam().path};
            o.args.insert(o.args.end(), args.begin(), args.end());
        }
        server_ = std::make_unique<server_process>(std::move(o));
        if (!server_->started()) {
            ADD_FAILURE() << server_->spawn_error();
            return {};
        }
        return tcp_endpoint_of(*server_, start_timeout);
    }

    server_process& server() { return *server_; }

    void stop() { stop_cleanly(*server_, exit_timeout); }

  private:
    temp_dir root_;
    fs::path home_;
    std::unique_ptr<server_process> server_;
};

// Under ulimit -f, the write that crosses the limit is a failed write
// (status 4), for a file and for a disk sector alike; the server goes on.
TEST_P(file_faults_e2e, a_write_past_the_file_size_limit_fails_and_the_server_goes_on) {
    // 64 blocks: at least 32 KiB (dash counts 512-byte blocks, bash 1024).
    const std::string endpoint = start("ulimit -f 64; ");
    ASSERT_FALSE(endpoint.empty());
    dragon d(endpoint);
    ASSERT_TRUE(d.ok()) << d.error;

    const auto created = d.client->create(access_mode::write, "C:\\BIG.BIN");
    ASSERT_TRUE(created.ok()) << created.error;
    ASSERT_EQ(created.value.status, reply_status::done);
    const bytes block(32768, 0x42);
    std::vector<std::uint8_t> statuses;
    for (int i = 0; i < 3; ++i) {
        const auto w = d.client->write_block(created.value.fcb, block);
        ASSERT_TRUE(w.ok()) << "block " << i << ": " << w.error << "; " << server().stderr_text();
        statuses.push_back(w.value.status);
    }
    EXPECT_EQ(statuses.back(), reply_status::write_failed) << "the third block is past 64 KiB";
    ASSERT_TRUE(d.client->close(created.value.fcb).ok());

    const auto sector = d.client->write_sector(0, 4096, bytes(256, 7)); // 1 MiB into the image
    ASSERT_TRUE(sector.ok()) << sector.error;
    EXPECT_EQ(sector.value, reply_status::write_failed);
    EXPECT_TRUE(d.client->read_clock().ok()) << "the server stopped serving";
    EXPECT_TRUE(server().running());
    stop();
}

// ln -s / ~/ROOT: the Dragon cannot read, list, create or delete outside
// the drive through it; a link that stays inside works.
TEST_P(file_faults_e2e, links_out_of_the_drive_are_names_that_do_not_exist) {
    fs::create_directories(home() / "inside");
    std::ofstream(home() / "inside" / "note.txt") << "kept";
    const fs::path outside = home().parent_path() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "secret.txt") << "secret";
    fs::create_symlink("/", home() / "ROOT");
    fs::create_symlink("../outside", home() / "UP");
    fs::create_symlink("inside", home() / "IN");
    const std::string endpoint = start();
    ASSERT_FALSE(endpoint.empty());
    dragon d(endpoint);
    ASSERT_TRUE(d.ok()) << d.error;
    const std::string secret_via_root = "C:\\ROOT" + (outside / "secret.txt").string();

    struct name_case {
        const char* what;
        std::function<sim::result<std::uint8_t>()> request;
        std::uint8_t expected;
    };
    auto status_of = [](auto r) {
        using R = sim::result<std::uint8_t>;
        return r.ok() ? R::success(r.value.status) : R::failure(r.error);
    };
    const name_case cases[] = {
        {"open through ROOT",
         [&] { return status_of(d.client->open(access_mode::read, secret_via_root)); }, 1},
        {"list ROOT", [&] { return status_of(d.client->open(access_mode::directory, "C:\\ROOT")); },
         1},
        {"create through UP",
         [&] { return status_of(d.client->create(access_mode::write, "C:\\UP\\x.txt")); }, 1},
        {"delete through UP", [&] { return d.client->delete_file("C:\\UP\\secret.txt"); }, 1},
        {"mkdir through UP", [&] { return d.client->make_dir("C:\\UP\\made"); }, 1},
        {"cd into ROOT", [&] { return status_of(d.client->change_dir("C:\\ROOT\\etc")); }, 1},
        {"open through IN",
         [&] { return status_of(d.client->open(access_mode::read, "C:\\IN\\NOTE.TXT")); }, 0},
    };
    for (const auto& c : cases) {
        const auto r = c.request();
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error;
        EXPECT_EQ(r.value, c.expected) << c.what;
    }
    EXPECT_TRUE(fs::exists(outside / "secret.txt"));
    EXPECT_FALSE(fs::exists(outside / "x.txt"));
    EXPECT_FALSE(fs::exists(outside / "made"));
    stop();
}

INSTANTIATE_TEST_SUITE_P(programs, file_faults_e2e, ::testing::ValuesIn(program_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mk::e2e
