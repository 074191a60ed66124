// The file service end to end: the real server, headless, with a scratch
// home as drive C:, driven by the dragon-sim program as a user would run it.
// Files travel both ways and come out byte for byte; directories are made,
// entered, listed and removed; a serial port on a pty carries text out and
// a line back in, the port's handle kept by the script between its steps.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>

#include <memory>
#include <random>

#include "e2e_support.hpp"

namespace mk::e2e {
namespace {

using bytes = std::vector<std::uint8_t>;

constexpr const char* lpt_program = MIKORDA_LPT_BIN;
constexpr const char* sim_program = DRAGON_SIM_BIN;
constexpr auto start_timeout = 10s;
constexpr auto sim_timeout = 20s;

std::string read_text(const fs::path& path) {
    const bytes b = read_file(path);
    return {b.begin(), b.end()};
}

// How a dragon-sim run ended and what it printed.
struct sim_outcome {
    std::optional<process_exit> exit; // nothing if it had to be killed
    std::string out;
    std::string err;

    bool succeeded() const { return exit && exit->exited_with(0); }
    std::string describe() const {
        return (exit ? exit->text() : std::string("timed out")) + "; stdout: " + out +
               "; stderr: " + err;
    }
};

// One dragon-sim child, its stdout and stderr in files of `dir`.
class sim_run {
  public:
    sim_run(const fs::path& dir, int number, std::vector<std::string> args)
        : out_(dir / ("sim" + std::to_string(number) + ".out")),
          err_(dir / ("sim" + std::to_string(number) + ".err")),
          process_(spawn_options{.program = sim_program,
                                 .args = std::move(args),
                                 .stderr_file = err_,
                                 .stdout_file = out_}) {}

    // Waits for the end (killing the child at the timeout).
    sim_outcome finish(std::chrono::milliseconds timeout = sim_timeout) {
        sim_outcome o;
        o.exit = process_.finish(timeout);
        o.out = read_text(out_);
        o.err = process_.started() ? read_text(err_) : process_.spawn_error();
        return o;
    }

  private:
    fs::path out_;
    fs::path err_;
    server_process process_; // killed and reaped if still running at the end
};

class file_transfer_e2e : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root_.ok());
        home_ = root_.path() / "home";
        fs::create_directories(home_);
    }

    const fs::path& home() const { return home_; }
    fs::path local(const std::string& name) const { return root_.path() / name; }

    // Starts the server listening on a free loopback port; extra options
    // come after the standard ones.
    void start_server(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--ui=headless", "--no-banner",
                                         "--link=tcp-listen:127.0.0.1:0"};
        args.insert(args.end(), extra.begin(), extra.end());
        server_ = std::make_unique<server_process>(
            spawn_options{lpt_program, std::move(args), home_, {}, root_.path() / "server.err"});
        ASSERT_TRUE(server_->started()) << server_->spawn_error();
        const std::string endpoint = tcp_endpoint_of(*server_, start_timeout);
        ASSERT_FALSE(endpoint.empty());
        link_ = "--link=" + endpoint;
    }

    std::unique_ptr<sim_run> start_sim(std::vector<std::string> args) {
        args.insert(args.begin(), link_);
        return std::make_unique<sim_run>(root_.path(), runs_++, std::move(args));
    }
    sim_outcome sim(std::vector<std::string> args) { return start_sim(std::move(args))->finish(); }
    // Runs the lines as one dragon-sim script.
    sim_outcome script(const std::string& lines) {
        const fs::path file = local("script" + std::to_string(runs_) + ".txt");
        std::ofstream(file) << lines;
        return sim({"script", file.string()});
    }

    temp_dir root_;
    fs::path home_;
    std::unique_ptr<server_process> server_;
    std::string link_;
    int runs_ = 0;
};

bytes random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    bytes b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(gen());
    return b;
}

TEST_F(file_transfer_e2e, a_megabyte_goes_to_the_pc_and_comes_back_unchanged) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    const bytes original = random_bytes(1 << 20, 6809);
    std::ofstream(local("original.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(original.data()),
               static_cast<std::streamsize>(original.size()));

    const auto put = sim({"put", local("original.bin").string(), "C:\\RANDOM.BIN"});
    ASSERT_TRUE(put.succeeded()) << put.describe();
    EXPECT_NE(put.out.find(": 1048576 bytes in "), std::string::npos) << put.out;
    EXPECT_EQ(read_file(home() / "RANDOM.BIN"), original);

    // Blocks of 65535 leave a short last block of 16 bytes; 4096 divides it.
    for (const char* block : {"--block=65535", "--block=4096"}) {
        SCOPED_TRACE(block);
        const auto get = sim({"get", block, "C:\\RANDOM.BIN", local("back.bin").string()});
        ASSERT_TRUE(get.succeeded()) << get.describe();
        EXPECT_EQ(read_file(local("back.bin")), original);
    }

    const auto dir = sim({"dir", "C:\\"});
    ASSERT_TRUE(dir.succeeded()) << dir.describe();
    EXPECT_NE(dir.out.find("   1048576  RANDOM.BIN\n"), std::string::npos) << dir.out;
}

TEST_F(file_transfer_e2e, directories_are_made_entered_listed_and_removed) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    std::ofstream(local("note.txt"), std::ios::binary) << "first line\r\nsecond line\r\n";
    const auto run = script("mkdir C:\\WORK\n"
                            "cd C:\\WORK\n"
                            "put " +
                            local("note.txt").string() +
                            " NOTE.TXT\n"
                            "dir\n"
                            "type NOTE.TXT\n"
                            "del NOTE.TXT\n"
                            "cd ..\n"
                            "rmdir WORK\n");
    ASSERT_TRUE(run.succeeded()) << run.describe();
    const std::string& o = run.out;
    const auto at = [&o](const std::string& s) { return o.find(s); };
    EXPECT_NE(at("C:\\WORK: directory made\nC:\\WORK\n"), std::string::npos) << o;
    EXPECT_NE(at("\n        25  NOTE.TXT\n"), std::string::npos) << "dir lists the new file: " << o;
    EXPECT_NE(at("\nfirst line\nsecond line\n"), std::string::npos) << o;
    EXPECT_NE(at("NOTE.TXT: deleted\nC:\\\nWORK: directory removed\n"), std::string::npos) << o;
    EXPECT_FALSE(fs::exists(home() / "WORK"));

    struct failure_case {
        std::vector<std::string> args;
        std::string message;
    };
    const failure_case failures[] = {
        {{"get", "C:\\NOPE.TXT", local("nope.bin").string()},
         "get C:\\NOPE.TXT: no such file (status 1)"},
        {{"rmdir", "C:\\NOTTHERE"}, "rmdir C:\\NOTTHERE: cannot remove the directory (status 1)"},
        {{"cd", "C:\\NOTTHERE"}, "cd C:\\NOTTHERE: no such directory (status 1)"},
        {{"del", "C:\\NOPE.TXT"}, "del C:\\NOPE.TXT: no such file (status 1)"},
    };
    for (const auto& tc : failures) {
        SCOPED_TRACE(tc.message);
        const auto r = sim(tc.args);
        ASSERT_TRUE(r.exit) << r.describe();
        EXPECT_TRUE(r.exit->exited_with(1)) << r.describe();
        EXPECT_EQ(r.err, "dragon-sim: " + tc.message + "\n");
    }
    EXPECT_FALSE(fs::exists(local("nope.bin"))) << "a failed get leaves no local file";
}

// Bytes from fd until `want` has been seen or the deadline passes.
std::string read_until(int fd, const std::string& want, std::chrono::milliseconds timeout) {
    std::string got;
    const auto deadline = e2e_clock::now() + timeout;
    while (got.find(want) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - e2e_clock::now());
        if (left <= 0ms) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// A pty pair standing in for a serial cable; the test holds the far end.
struct pty_cable {
    int master = -1;
    int slave = -1;
    char slave_name[256] = {};
    pty_cable() {
        if (::openpty(&master, &slave, slave_name, nullptr, nullptr) != 0) return;
        // Children must not inherit the far end, or it would never hang up.
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    }
    ~pty_cable() {
        unplug();
        if (slave >= 0) ::close(slave);
    }
    bool ok() const { return master >= 0; }
    // Closing the master end hangs the line up, as pulling a USB adapter does.
    void unplug() {
        if (master >= 0) ::close(master);
        master = -1;
    }
};

// The Dragon waits for a line from the serial port; the script first sends a
// byte so the test knows the port is open before it acts.
constexpr const char* waiting_read_script = "serial-config 1 6 8 0 1\n"
                                            "serial-open 1\n"
                                            "serial-write \"x\"\n"
                                            "serial-read-line\n";

TEST_F(file_transfer_e2e, serial_port_on_a_pty_carries_text_both_ways) {
    pty_cable cable;
    ASSERT_TRUE(cable.ok());
    ASSERT_NO_FATAL_FAILURE(start_server({"--com", std::string("1:") + cable.slave_name}));

    const fs::path file = local("serial.txt");
    std::ofstream(file) << "serial-config 1 6 8 0 1\n"
                           "serial-open 1\n"
                           "serial-write \"hello\\r\"\n"
                           "serial-read-line\n"
                           "serial-close\n";
    auto run = start_sim({"script", file.string()});
    const std::string out_on_line = read_until(cable.master, "hello\r", 10s);
    EXPECT_EQ(out_on_line, "hello\r");
    const std::string reply = "abc\r\n";
    ASSERT_EQ(::write(cable.master, reply.data(), reply.size()),
              static_cast<ssize_t>(reply.size()));
    const auto r = run->finish();
    ASSERT_TRUE(r.succeeded()) << r.describe();
    EXPECT_NE(r.out.find("COM1: open (handle 0)\nsent 6 bytes\n5 bytes: \"abc\\r\\n\"\n"),
              std::string::npos)
        << r.out;
}

TEST_F(file_transfer_e2e, serial_port_unplugged_during_a_read_fails_the_read_only) {
    pty_cable cable;
    ASSERT_TRUE(cable.ok());
    ASSERT_NO_FATAL_FAILURE(start_server({"--com", std::string("1:") + cable.slave_name}));
    const fs::path file = local("unplug.txt");
    std::ofstream(file) << waiting_read_script;
    auto run = start_sim({"script", file.string()});
    ASSERT_EQ(read_until(cable.master, "x", 10s), "x");
    cable.unplug();
    const auto r = run->finish();
    ASSERT_TRUE(r.exit) << r.describe();
    EXPECT_TRUE(r.exit->exited_with(1)) << r.describe();
    EXPECT_NE(r.err.find("status 3"), std::string::npos) << r.describe();
    // The server goes on serving the next Dragon.
    std::ofstream(home() / "after.txt") << "still here";
    const auto listing = sim({"dir", "C:\\"});
    ASSERT_TRUE(listing.succeeded()) << listing.describe();
    EXPECT_NE(listing.out.find("after.txt"), std::string::npos) << listing.out;
}

TEST_F(file_transfer_e2e, server_stops_cleanly_while_the_dragon_waits_on_a_serial_read) {
    pty_cable cable;
    ASSERT_TRUE(cable.ok());
    ASSERT_NO_FATAL_FAILURE(start_server({"--com", std::string("1:") + cable.slave_name}));
    const fs::path file = local("wait.txt");
    std::ofstream(file) << waiting_read_script;
    auto run = start_sim({"script", file.string()});
    ASSERT_EQ(read_until(cable.master, "x", 10s), "x");
    ASSERT_TRUE(server_->send_signal(SIGTERM));
    const auto exit = server_->wait_exit(5s);
    ASSERT_TRUE(exit) << "the server is still waiting for serial input";
    EXPECT_TRUE(exit->exited_with(0)) << exit->text();
    run->finish(5s);
}

TEST_F(file_transfer_e2e, unconfigured_serial_port_does_not_open) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    const auto r = sim({"serial-open", "2"});
    ASSERT_TRUE(r.exit) << r.describe();
    EXPECT_TRUE(r.exit->exited_with(1)) << r.describe();
    EXPECT_NE(r.err.find("serial-open 2: cannot open COM2: (set it up with serial-config first"),
              std::string::npos)
        << r.err;
}

} // namespace
} // namespace mk::e2e
