// What the benchmarks that measure the real server share: a scratch
// directory for its home, a free loopback port, and mikorda-lpt started
// headless on that port (HOME the scratch directory, so drive C:), stopped
// with SIGTERM when it goes out of scope.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace mk::bench {

// A scratch directory, removed with its contents at the end.
class scratch_dir {
  public:
    scratch_dir() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "mikorda-bench-XXXXXX").string();
        if (::mkdtemp(templ.data()) != nullptr) path_ = templ;
    }
    ~scratch_dir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    bool ok() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A port on loopback that nobody listens on right now.
inline std::uint16_t free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// mikorda-lpt, headless, listening on link_prefix + 127.0.0.1:port
// (link_prefix "tcp-listen:" or "sim:tcp-listen:").
class bench_server {
  public:
    // program: the server binary (default: this build's mikorda-lpt).
    bench_server(const std::filesystem::path& home, const std::string& link_prefix,
                 const std::string& program = MIKORDA_LPT_BIN)
        : port_(free_loopback_port()) {
        const std::string link = "--link=" + link_prefix + "127.0.0.1:" + std::to_string(port_);
        std::vector<std::string> env_text = {"HOME=" + home.string(), "TERM=dumb"};
        if (const char* path = std::getenv("PATH")) env_text.push_back(std::string("PATH=") + path);
        std::vector<char*> env;
        for (auto& e : env_text)
            env.push_back(e.data());
        env.push_back(nullptr);
        std::string bin = program, ui = "--ui=headless", banner = "--no-banner";
        char* argv[] = {bin.data(), ui.data(), banner.data(), const_cast<char*>(link.c_str()),
                        nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
        if (posix_spawn(&pid_, bin.c_str(), &actions, nullptr, argv, env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~bench_server() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    bench_server(const bench_server&) = delete;
    bench_server& operator=(const bench_server&) = delete;

    bool started() const { return pid_ > 0 && port_ != 0; }
    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }

  private:
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

} // namespace mk::bench
