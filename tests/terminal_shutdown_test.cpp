// The terminal given back as the program's very last step: after every disk
// image, file and link end has been closed (the order seen in the server's
// system calls under strace), and with a ^\ typed at the restored terminal
// unable to kill the program while it ends.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "e2e_support.hpp"
#include "platform/frontend/terminal/terminal_frontend.hpp"

namespace mk {
namespace {

// A pseudo-terminal whose master side a thread keeps reading, so whatever
// runs on the slave never blocks on a full buffer.
class drained_pty {
  public:
    drained_pty() {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
        reader_ = std::thread([this] {
            char buf[4096];
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n <= 0) return; // EIO once no one has the slave open
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.append(buf, static_cast<std::size_t>(n));
            }
        });
    }
    ~drained_pty() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    drained_pty(const drained_pty&) = delete;
    drained_pty& operator=(const drained_pty&) = delete;

    bool ok() const { return slave_ >= 0; }
    int slave() const { return slave_; }
    std::string slave_name() const { return ok() ? ::ttyname(slave_) : ""; }
    std::string seen() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    mutable std::mutex mutex_;
    std::string seen_;
};

// In a child of its own (the signal ends a process): the terminal front-end
// opened and shut down, then SIGQUIT, as the restored terminal's ^\ sends it.
TEST(terminal_shutdown, a_quit_signal_after_the_terminal_is_given_back_does_not_kill) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        std::signal(SIGQUIT, SIG_DFL);
        terminal_options o;
        o.in_fd = o.out_fd = slave;
        o.term = "xterm-256color";
        o.mouse = false;
        std::string error;
        auto terminal = terminal_frontend::open(o, error);
        if (!terminal) ::_exit(3);
        terminal->shutdown();
        ::raise(SIGQUIT);
        ::_exit(0);
    }
    ::close(slave);
    // Drain what the child writes until it is gone.
    char buf[4096];
    while (::read(master, buf, sizeof buf) > 0) {
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(master);
    EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// The server on a terminal, ended by SIGTERM, its system calls logged by
// strace: the write that gives the terminal back (leaving the alternate
// screen) comes after the disk image and the trace file are closed and the
// link's socket file is removed.
TEST(terminal_shutdown, the_terminal_is_given_back_after_images_files_and_link) {
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
    using namespace e2e;
    temp_dir root;
    ASSERT_TRUE(root.ok());
    const fs::path home = root.path() / "home";
    fs::create_directories(home);
    drained_pty pty;
    ASSERT_TRUE(pty.ok());
    const fs::path log = root.path() / "strace.log";
    const fs::path socket = root.path() / "link.sock";
    const fs::path trace = root.path() / "trace.txt";
    spawn_options o{"/usr/bin/strace",
                    {"-f", "-qq", "-s", "4096", "-e", "trace=openat,close,unlink,write", "-o",
                     log.string(), MIKORDA_LPT_BIN, "--ui=terminal", "--no-banner",
                     "--link=unix-listen:" + socket.string(), "--trace=" + trace.string()},
                    home,
                    {},
                    root.path() / "server.err"};
    o.terminal = pty.slave_name();
    o.env = {"TMUX=", "STY=", "COLORTERM="}; // whatever the test itself runs in
    server_process s(std::move(o));
    ASSERT_TRUE(s.started()) << s.spawn_error();
    const auto notice = s.wait_for_stderr("listening on ", 10s);
    ASSERT_TRUE(notice) << s.stderr_text();
    const std::smatch::string_type tail = *notice;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(tail, m, std::regex("\\(pid ([0-9]+)\\)"))) << tail;
    const pid_t server = static_cast<pid_t>(std::stol(m[1]));
    // The server is strace's child: should the test stop early, it must not
    // outlive it.
    struct kill_at_end {
        pid_t pid;
        ~kill_at_end() { ::kill(pid, SIGKILL); }
    } server_guard{server};
    {
        dragon d("unix:" + socket.string());
        ASSERT_TRUE(d.ok()) << d.error;
        ASSERT_TRUE(d.client->send_text("ready").ok());
        const auto w = d.client->write_sector(0, 0, std::vector<std::uint8_t>(256, 1));
        ASSERT_TRUE(w.ok()) << w.error;
    }
    ASSERT_TRUE(wait_until([&] { return pty.seen().find("ready") != std::string::npos; }, 10s))
        << "the terminal never showed the Dragon's text: " << pty.seen();
    ASSERT_EQ(::kill(server, SIGTERM), 0);
    const auto e = s.wait_exit(20s);
    ASSERT_TRUE(e.has_value()) << "still running";
    ASSERT_TRUE(e->exited_with(0)) << e->text() << ": " << s.stderr_text();

    std::ifstream in(log);
    std::string line;
    std::map<std::string, std::string> fd_of; // path -> its descriptor
    std::map<std::string, std::size_t> done_at;
    std::size_t given_back_at = 0, n = 0;
    const std::regex opened("openat\\([^,]*, \"([^\"]*)\".*\\) = ([0-9]+)$");
    const std::regex closed("close\\(([0-9]+)\\) += 0");
    const std::regex removed("unlink\\(\"([^\"]*)\"\\) += 0");
    const std::string image = (home / "mi_korda" / "HDISK0.BIN").string();
    while (std::getline(in, line)) {
        ++n;
        std::smatch g;
        if (std::regex_search(line, g, opened)) {
            fd_of[g[1]] = g[2];
        } else if (std::regex_search(line, g, closed)) {
            for (const auto& [path, fd] : fd_of)
                if (fd == g[1].str()) done_at[path] = n;
        } else if (std::regex_search(line, g, removed)) {
            done_at[g[1]] = n;
        } else if (line.find("write(") != std::string::npos &&
                   line.find("\\33[?1049l") != std::string::npos) {
            given_back_at = n;
        }
    }
    ASSERT_GT(given_back_at, 0u) << "no write leaving the alternate screen in " << log;
    for (const std::string& path : {image, trace.string(), socket.string()}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(done_at.count(path)) << "never closed or removed";
        EXPECT_LT(done_at[path], given_back_at) << "closed after the terminal was given back";
    }
}

} // namespace
} // namespace mk
