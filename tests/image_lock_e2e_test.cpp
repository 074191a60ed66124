// Two servers started on one user directory, run for real: the second finds
// the disk images held by the first, says so in one line naming the first's
// process (on stderr and on its start-up screen), and does not serve them,
// while the first keeps serving. A first server that is killed leaves the
// images free for the next one.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "config/config_file.hpp"
#include "config/config_info.hpp"
#include "config/config_record.hpp"
#include "e2e_support.hpp"
#include "tmux_support.hpp"

namespace mk::e2e {
namespace {

using bytes = std::vector<std::uint8_t>;
using test::tmux_session;

constexpr auto start_timeout = 10s;

class image_lock_e2e : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root_.ok());
        home_ = root_.path() / "home";
        fs::create_directories(home_);
    }

    // A headless server with home as its home, so both use ~/mi_korda/.
    server_process& start(const char* program) {
        spawn_options o{program,
                        {"--ui=headless", "--no-banner", "--link=tcp-listen:127.0.0.1:0"},
                        home_,
                        {},
                        root_.path() / ("server" + std::to_string(servers_.size()) + ".err")};
        servers_.push_back(std::make_unique<server_process>(std::move(o)));
        return *servers_.back();
    }

    fs::path image(int n) const {
        return home_ / "mi_korda" / ("HDISK" + std::to_string(n) + ".BIN");
    }
    // The line a server gives for a disk that another process holds.
    std::string not_served(int n, pid_t holder, const char* program) const {
        return "disk image HDISK" + std::to_string(n) + ".BIN is in use by process " +
               std::to_string(holder) + " (" + program + "), not served (in " +
               (home_ / "mi_korda").string() + ")";
    }

    temp_dir root_;
    fs::path home_;
    std::vector<std::unique_ptr<server_process>> servers_;
};

TEST_F(image_lock_e2e, a_second_server_names_the_first_and_does_not_serve_its_disks) {
    server_process& first = start(MIKORDA_LPT_BIN);
    ASSERT_TRUE(first.started()) << first.spawn_error();
    const std::string first_endpoint = tcp_endpoint_of(first, start_timeout);
    ASSERT_FALSE(first_endpoint.empty());
    dragon one(first_endpoint);
    ASSERT_TRUE(one.ok()) << one.error;
    const bytes data(256, 0xA5);
    const auto written = one.client->write_sector(0, 3, data);
    ASSERT_TRUE(written.ok()) << written.error;
    ASSERT_EQ(written.value, reply_status::done);

    // The other program on the same directory: the two programs take the
    // same lock.
    server_process& second = start(MIKORDA_PIO_BIN);
    ASSERT_TRUE(second.started()) << second.spawn_error();
    const std::string second_endpoint = tcp_endpoint_of(second, start_timeout);
    ASSERT_FALSE(second_endpoint.empty());
    // The default settings have one disk, HDISK0.BIN.
    const std::string told = "mikorda-pio: " + not_served(0, first.pid(), "mikorda-lpt");
    EXPECT_TRUE(second.wait_for_stderr(told, start_timeout).has_value()) << second.stderr_text();
    dragon two(second_endpoint);
    ASSERT_TRUE(two.ok()) << two.error;
    // It serves the Dragon, but not the disks: status 3 and 4, as for an
    // image that cannot be opened, and the image is untouched.
    ASSERT_TRUE(two.client->read_clock().ok()) << "the second server stopped serving";
    const auto refused_read = two.client->read_sector(0, 3, 256);
    ASSERT_TRUE(refused_read.ok()) << refused_read.error;
    EXPECT_EQ(refused_read.value.status, reply_status::read_failed);
    const auto refused_write = two.client->write_sector(0, 3, bytes(256, 0x11));
    ASSERT_TRUE(refused_write.ok()) << refused_write.error;
    EXPECT_EQ(refused_write.value, reply_status::write_failed);

    // The first serves on as before.
    const auto back = one.client->read_sector(0, 3, 256);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.value.status, reply_status::done);
    EXPECT_EQ(back.value.data, data);
    const bytes on_disk = read_file(image(0));
    ASSERT_EQ(on_disk.size(), 4u * 256u);
    EXPECT_EQ(bytes(on_disk.begin() + 3 * 256, on_disk.end()), data);
    EXPECT_EQ(first.stderr_text().find("not served"), std::string::npos) << first.stderr_text();

    stop_cleanly(second);
    stop_cleanly(first);
}

TEST_F(image_lock_e2e, a_killed_server_leaves_its_disks_free_for_the_next) {
    server_process& first = start(MIKORDA_LPT_BIN);
    ASSERT_TRUE(first.started()) << first.spawn_error();
    ASSERT_FALSE(tcp_endpoint_of(first, start_timeout).empty());
    ASSERT_TRUE(first.send_signal(SIGKILL));
    ASSERT_TRUE(first.wait_exit(start_timeout).has_value());

    server_process& next = start(MIKORDA_LPT_BIN);
    ASSERT_TRUE(next.started()) << next.spawn_error();
    const std::string endpoint = tcp_endpoint_of(next, start_timeout);
    ASSERT_FALSE(endpoint.empty());
    dragon d(endpoint);
    ASSERT_TRUE(d.ok()) << d.error;
    const auto w = d.client->write_sector(0, 0, bytes(256, 0x42));
    ASSERT_TRUE(w.ok()) << w.error;
    EXPECT_EQ(w.value, reply_status::done);
    EXPECT_EQ(next.stderr_text().find("not served"), std::string::npos) << next.stderr_text();
    stop_cleanly(next);
}

// On the terminal, the second server's start-up screen names the image and
// its holder on the problem row above " Ready.", the way an unusable image is
// named: within the 80 columns of the screen, only the directory may be cut.
TEST_F(image_lock_e2e, the_second_servers_screen_names_the_holder_above_the_ready_line) {
    if (!tmux_session::available()) GTEST_SKIP() << "tmux is not installed";
    server_process& first = start(MIKORDA_LPT_BIN);
    ASSERT_TRUE(first.started()) << first.spawn_error();
    ASSERT_FALSE(tcp_endpoint_of(first, start_timeout).empty());

    const fs::path config_dir = root_.path() / "config";
    fs::create_directories(config_dir);
    config_info_type config;
    config.load_defaults();
    config.hard_drives = 1;
    const auto record = config_record::encode(config);
    std::ofstream(config_dir / config_file::file_name, std::ios::binary)
        .write(reinterpret_cast<const char*>(record.data()),
               static_cast<std::streamsize>(record.size()));

    const std::string socket = "mk-lock-" + std::to_string(::getpid());
    tmux_session session(socket, root_.path());
    const fs::path err = root_.path() / "screen.err";
    const std::string command = "cd " + tmux_session::quote(home_.string()) +
                                " && exec env HOME=" + tmux_session::quote(home_.string()) +
                                " MIKORDA=" + tmux_session::quote(config_dir.string()) + " " +
                                MIKORDA_LPT_BIN +
                                " --link=tcp-listen:127.0.0.1:0 --no-banner --ui=terminal 2>" +
                                tmux_session::quote(err.string());
    ASSERT_TRUE(session.start(command, 100, 30, "tmux-256color"));
    const std::string told = not_served(0, first.pid(), "mikorda-lpt");
    std::vector<std::string> shown;
    const bool seen = tmux_session::wait_until([&] {
        shown = session.rows();
        return shown.size() > 22 && !shown[20].empty() && told.starts_with(shown[20]) &&
               shown[21].starts_with(" Ready.");
    });
    const bytes err_text = read_file(err);
    EXPECT_TRUE(seen) << "expected row 21: " << told << "\npane:\n"
                      << session.capture() << "\nstderr:\n"
                      << std::string(err_text.begin(), err_text.end());
    if (seen) {
        EXPECT_NE(shown[20].find(", not served"), std::string::npos) << shown[20];
    }
    session.kill_server();
    stop_cleanly(first);
}

} // namespace
} // namespace mk::e2e
