// Helpers for running the real server programs from tests: a scratch
// directory (temp_dir.hpp) that becomes the server's home (and so drive C:), a child process
// started with posix_spawn in a clean environment, bounded waits for its exit
// and for lines on its stderr, a loopback port held busy, and a connected
// virtual Dragon.
//
// Every wait here has a deadline, so a server that hangs fails its test
// instead of hanging the test run; a server still running when its
// server_process goes out of scope is killed and reaped.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_signals.hpp"
#include "dragon_sim/dragon_client.hpp"
#include "dragon_sim/endpoint.hpp"
#include "dragon_sim/sim_result.hpp"
#include "dragon_sim/stream_connection.hpp"
#include "temp_dir.hpp"

extern char** environ;

namespace mk::e2e {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using e2e_clock = std::chrono::steady_clock;

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of its scope.
using test::temp_dir;

// How a child ended: its exit status, or the signal that killed it.
struct process_exit {
    bool signalled = false;
    int value = 0; // exit status, or signal number when signalled

    bool exited_with(int status) const { return !signalled && value == status; }
    std::string text() const {
        return signalled ? "killed by signal " + std::to_string(value)
                         : "exit status " + std::to_string(value);
    }
};

struct spawn_options {
    std::string program{};
    std::vector<std::string> args{};
    fs::path home{};        // HOME in the child's environment; empty: the test's own
    fs::path cwd{};         // the child's working directory; empty: home (or the test's)
    fs::path stderr_file{}; // where the child's stderr goes
    fs::path terminal{};    // when set: stdin and stdout on this terminal, TERM=xterm-256color
                            // (and no TMUX, STY, KITTY_WINDOW_ID, COLORTERM)
    std::vector<std::string> env{}; // "NAME=value" entries set in the child's environment
    fs::path stdout_file{};         // when set (and no terminal): where stdout goes
};

// One child process: a server, or a tool run to its end. stdin and stdout
// are /dev/null (or the options' terminal, or stdout file), stderr goes to a
// file. The environment is the test's own with HOME replaced and MIKORDA
// removed (plus the options' own entries);
// the signal mask is empty and SIGINT, SIGTERM, SIGHUP and SIGPIPE are at
// their defaults, whatever the test process has done with them.
class server_process {
  public:
    explicit server_process(spawn_options options) : options_(std::move(options)) {
        if (options_.cwd.empty()) options_.cwd = options_.home;
        spawn();
    }
    ~server_process() {
        if (pid_ > 0 && !exit_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    server_process(const server_process&) = delete;
    server_process& operator=(const server_process&) = delete;

    bool started() const { return pid_ > 0; }
    const std::string& spawn_error() const { return spawn_error_; }
    pid_t pid() const { return pid_; }

    // Sends sig unless the child has already been reaped.
    bool send_signal(int sig) { return pid_ > 0 && !exit_ && ::kill(pid_, sig) == 0; }

    // How the child ended, or nothing if it still runs after timeout.
    std::optional<process_exit> wait_exit(std::chrono::milliseconds timeout) {
        const auto deadline = e2e_clock::now() + timeout;
        while (!exit_ && pid_ > 0) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                process_exit e;
                e.signalled = WIFSIGNALED(status);
                e.value = e.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
                exit_ = e;
                break;
            }
            if (r < 0 && errno != EINTR) break;
            if (e2e_clock::now() >= deadline) break;
            std::this_thread::sleep_for(5ms);
        }
        return exit_;
    }
    bool running() { return pid_ > 0 && !wait_exit(0ms); }

    // Waits up to timeout for the end; a child still running then is killed
    // and reaped, and nothing is returned.
    std::optional<process_exit> finish(std::chrono::milliseconds timeout) {
        if (const auto e = wait_exit(timeout)) return e;
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        return std::nullopt;
    }

    // Everything the child has written to stderr so far.
    std::string stderr_text() const {
        std::ifstream in(options_.stderr_file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Waits until a complete stderr line holds marker; returns what follows
    // the marker on that line. Nothing at the timeout or once the child ended
    // without writing it.
    std::optional<std::string> wait_for_stderr(std::string_view marker,
                                               std::chrono::milliseconds timeout) {
        const auto deadline = e2e_clock::now() + timeout;
        for (;;) {
            const bool ended = !running();
            const std::string text = stderr_text();
            const auto at = text.find(marker);
            if (at != std::string::npos) {
                const auto end = text.find('\n', at);
                if (end != std::string::npos) {
                    const auto from = at + marker.size();
                    return text.substr(from, end - from);
                }
            }
            if (ended || e2e_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
    }

  private:
    void spawn() {
        std::vector<std::string> env_text;
        for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
            const std::string_view entry = *e;
            if ((!options_.home.empty() && entry.starts_with("HOME=")) ||
                entry.starts_with("MIKORDA="))
                continue;
            // A child on a terminal gets a plain xterm, whatever terminal,
            // multiplexer or kitty window the tests themselves run in.
            if (!options_.terminal.empty() &&
                (entry.starts_with("TERM=") || entry.starts_with("TMUX=") ||
                 entry.starts_with("STY=") || entry.starts_with("KITTY_WINDOW_ID=") ||
                 entry.starts_with("COLORTERM=")))
                continue;
            env_text.emplace_back(entry);
        }
        if (!options_.home.empty()) env_text.push_back("HOME=" + options_.home.string());
        for (const std::string& extra : options_.env) {
            const std::string name = extra.substr(0, extra.find('=') + 1);
            std::erase_if(env_text, [&](const std::string& e) { return e.starts_with(name); });
            env_text.push_back(extra);
        }
        if (!options_.terminal.empty()) env_text.push_back("TERM=xterm-256color");
        std::vector<char*> envp;
        for (auto& s : env_text)
            envp.push_back(s.data());
        envp.push_back(nullptr);

        std::vector<std::string> arg_text;
        arg_text.push_back(options_.program);
        arg_text.insert(arg_text.end(), options_.args.begin(), options_.args.end());
        std::vector<char*> argv;
        for (auto& s : arg_text)
            argv.push_back(s.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attr;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
        const std::string err_path = options_.stderr_file.string();
        const std::string cwd = options_.cwd.string();
        const std::string in_path =
            options_.terminal.empty() ? "/dev/null" : options_.terminal.string();
        const int in_flags = options_.terminal.empty() ? O_RDONLY : O_RDWR | O_NOCTTY;
        int rc = posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), in_flags, 0);
        const std::string out_path =
            options_.stdout_file.empty() ? "/dev/null" : options_.stdout_file.string();
        const int out_flags =
            options_.stdout_file.empty() ? O_WRONLY : O_WRONLY | O_CREAT | O_TRUNC;
        if (rc == 0 && options_.terminal.empty())
            rc = posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), out_flags, 0644);
        else if (rc == 0)
            rc = posix_spawn_file_actions_adddup2(&actions, 0, 1);
        if (rc == 0)
            rc = posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                                  O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (rc == 0 && !cwd.empty())
            rc = posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        if (rc == 0) rc = test::default_child_signals(attr);
        if (rc == 0)
            rc = posix_spawn(&pid_, options_.program.c_str(), &actions, &attr, argv.data(),
                             envp.data());
        if (rc != 0) {
            pid_ = -1;
            spawn_error_ = "cannot start " + options_.program + ": " + std::strerror(rc);
        }
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }

    spawn_options options_;
    pid_t pid_ = -1;
    std::string spawn_error_;
    std::optional<process_exit> exit_;
};

// A loopback TCP port that stays bound (and listening) while this lives, so
// a server asked to listen on it finds it busy.
class busy_port {
  public:
    busy_port() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0; // the kernel picks a free one
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
    }
    ~busy_port() {
        if (fd_ >= 0) ::close(fd_);
    }
    busy_port(const busy_port&) = delete;
    busy_port& operator=(const busy_port&) = delete;

    // 0 if no port could be bound.
    std::uint16_t port() const { return port_; }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A loopback TCP port that nothing listens on at the moment of asking (a
// server told to listen on it takes it right after); nothing if none could
// be had.
inline std::optional<std::uint16_t> free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0; // the kernel picks a free one
    socklen_t len = sizeof addr;
    std::optional<std::uint16_t> port;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// The first word of a notice's tail: the link's name without what follows it
// ("/dev/pts/3" of "/dev/pts/3 (pid 42)").
inline std::string first_word(std::string_view text) {
    return std::string(text.substr(0, text.find(' ')));
}

// The port of a "listening on 127.0.0.1:PORT" notice's tail ("127.0.0.1:PORT",
// and whatever follows it after a space).
inline std::optional<std::uint16_t> port_of(std::string_view notice_tail) {
    const std::string host_and_port = first_word(notice_tail);
    const auto colon = host_and_port.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string digits = host_and_port.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long port = std::stol(digits);
    if (port < 1 || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

// A virtual Dragon's connection to endpoint (dragon-sim's endpoint syntax),
// retried while the server is still starting.
inline sim::result<sim::stream_connection> connect_dragon(const std::string& endpoint,
                                                          std::chrono::milliseconds retry = 10s) {
    const auto spec = sim::parse_endpoint(endpoint);
    if (!spec.ok()) return sim::pass_error<sim::stream_connection>(spec);
    return sim::stream_connection::connect(spec.value, retry);
}

// The Dragon's endpoint ("tcp:127.0.0.1:PORT") from a listening server's
// notice on stderr; empty, with a test failure that shows the server's
// stderr, when no notice came within the timeout.
inline std::string tcp_endpoint_of(server_process& s, std::chrono::milliseconds timeout = 10s) {
    const auto where = s.wait_for_stderr("listening on ", timeout);
    const auto port = where ? port_of(*where) : std::nullopt;
    if (!port) {
        ADD_FAILURE() << "no listening notice; stderr: " << s.stderr_text();
        return {};
    }
    return "tcp:127.0.0.1:" + std::to_string(*port);
}

// Ends the server with SIGTERM and expects it to exit with status 0 within
// the timeout.
inline void stop_cleanly(server_process& s, std::chrono::milliseconds timeout = 3s) {
    ASSERT_TRUE(s.send_signal(SIGTERM));
    const auto e = s.wait_exit(timeout);
    ASSERT_TRUE(e.has_value()) << "still running " << timeout.count()
                               << " ms after SIGTERM; stderr: " << s.stderr_text();
    EXPECT_TRUE(e->exited_with(0)) << e->text();
}

// A connected Dragon with its client; callers check ok() (error says why not).
struct dragon {
    sim::stream_connection link;
    std::unique_ptr<sim::dragon_client> client;
    std::string error;

    explicit dragon(const std::string& endpoint) {
        auto c = connect_dragon(endpoint);
        if (!c.ok()) {
            error = c.error;
            return;
        }
        link = std::move(c.value);
        client = std::make_unique<sim::dragon_client>(link);
    }
    dragon(const dragon&) = delete; // client refers to link
    dragon& operator=(const dragon&) = delete;
    bool ok() const { return client != nullptr; }
};

// Polls done() until it holds; false if it still does not at the timeout.
template <class Predicate> bool wait_until(Predicate done, std::chrono::milliseconds timeout) {
    const auto deadline = e2e_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (e2e_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
}

// The whole file, empty if it cannot be read.
inline std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One server program on one link, as a test parameter; stream: a
// disconnect there means a new Dragon (a stream link, not the cable).
struct link_case {
    const char* name;
    const char* program;
    const char* spec;
    bool stream;
};
inline void PrintTo(const link_case& c, std::ostream* os) {
    *os << c.name;
}

// A test of one link case: its program started headless, traced, in a
// scratch home (drive C:) of its own.
class traced_server_test : public ::testing::TestWithParam<link_case> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root_.ok());
        fs::create_directories(home_);
    }

    const fs::path& home() const { return home_; }
    fs::path trace() const { return root_.path() / "trace.log"; }
    std::string trace_text() const {
        const auto raw = read_file(trace());
        return {raw.begin(), raw.end()};
    }

    // Starts the program (extra: more arguments): its TCP endpoint, or empty
    // after a test failure that says why.
    std::string start(std::vector<std::string> extra = {},
                      std::chrono::milliseconds timeout = 10s) {
        std::vector<std::string> args = {"--ui=headless", "--no-banner",
                                         std::string("--link=") + GetParam().spec,
                                         "--trace=" + trace().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        server_ = std::make_unique<server_process>(spawn_options{
            GetParam().program, std::move(args), home_, {}, root_.path() / "server.err"});
        if (!server_->started()) {
            ADD_FAILURE() << server_->spawn_error();
            return {};
        }
        return tcp_endpoint_of(*server_, timeout);
    }
    server_process& server() { return *server_; }

  private:
    temp_dir root_;
    fs::path home_ = root_.path() / "home";
    std::unique_ptr<server_process> server_;
};

} // namespace mk::e2e
