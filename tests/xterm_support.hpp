// Test helper: a real xterm on a private Xvfb (xvfb_support.hpp), running
// one shell command, and its window's pixels read back with xwd. The xterm
// gets a clean environment: the test's own less DISPLAY, TERM, COLORTERM,
// TMUX and STY (so a test run inside tmux or screen does not leak in), with
// the given entries added. Its font is DejaVu Sans Mono (fonts-dejavu-core),
// so the cell size does not hang on which bitmap fonts are installed.
// No scroll bar and no borders: the window is the terminal's cells exactly.
// Where xterm is missing, started() is false and why_not() says why.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "xvfb_support.hpp"

extern char** environ;

namespace mk::test {

class xterm_window {
  public:
    struct options {
        std::string title;                   // the window's name, for xwd
        std::vector<std::string> xterm_args; // besides geometry, font and title
        std::string command;                 // run with sh -c
        std::vector<std::string> env;        // "NAME=value", added to the environment
        std::filesystem::path log;           // xterm's own stdout and stderr
        int cols = 80, rows = 25;
    };

    static bool installed() { return ::access("/usr/bin/xterm", X_OK) == 0; }

    xterm_window(const xvfb_server& x, options o) : x_(x), options_(std::move(o)) {
        if (!x_.available()) {
            why_not_ = x_.why_not();
            return;
        }
        if (!installed()) {
            why_not_ = "xterm is not installed (Debian package xterm)";
            return;
        }
        spawn();
    }
    ~xterm_window() { stop(); }
    xterm_window(const xterm_window&) = delete;
    xterm_window& operator=(const xterm_window&) = delete;

    bool started() const { return pid_ > 0; }
    const std::string& why_not() const { return why_not_; }

    // The window as it is now; empty while it is not mapped.
    rgb_image pixels() const { return x_.window_pixels(options_.title); }

    // Ends xterm (its command gets SIGHUP) and waits for it.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

  private:
    void spawn() {
        std::vector<std::string> env_text;
        for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
            const std::string_view entry = *e;
            bool dropped = false;
            for (const char* name : {"DISPLAY=", "TERM=", "COLORTERM=", "TMUX=", "TMUX_PANE=",
                                     "STY=", "WINDOWID=", "KITTY_WINDOW_ID="})
                dropped = dropped || entry.starts_with(name);
            if (!dropped) env_text.emplace_back(entry);
        }
        env_text.push_back("DISPLAY=" + x_.display());
        for (const std::string& extra : options_.env) {
            const std::string name = extra.substr(0, extra.find('=') + 1);
            std::erase_if(env_text, [&](const std::string& e) { return e.starts_with(name); });
            env_text.push_back(extra);
        }
        std::vector<std::string> args = {"xterm",
                                         "-geometry",
                                         std::to_string(options_.cols) + "x" +
                                             std::to_string(options_.rows) + "+0+0",
                                         "-fa",
                                         "DejaVu Sans Mono",
                                         "-fs",
                                         "10",
                                         "+sb",
                                         "-b",
                                         "0",
                                         "-bw",
                                         "0",
                                         "-T",
                                         options_.title,
                                         "-n",
                                         options_.title};
        args.insert(args.end(), options_.xterm_args.begin(), options_.xterm_args.end());
        args.insert(args.end(), {"-e", "/bin/sh", "-c", options_.command});

        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env_text)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string log = options_.log.empty() ? "/dev/null" : options_.log.string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t empty;
        sigemptyset(&empty);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            sigaddset(&defaults, sig);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawnattr_setsigmask(&attr, &empty);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        const int rc =
            posix_spawn(&pid_, "/usr/bin/xterm", &actions, &attr, argv.data(), envp.data());
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            why_not_ = std::string("cannot start xterm: ") + std::strerror(rc);
        }
    }

    const xvfb_server& x_;
    options options_;
    pid_t pid_ = -1;
    std::string why_not_;
};

// What follows marker on the first complete line of file that holds it,
// once one does; nothing at the timeout.
inline std::optional<std::string> wait_for_line(const std::filesystem::path& file,
                                                std::string_view marker,
                                                std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::ifstream in(file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        const auto at = text.find(marker);
        if (at != std::string::npos) {
            const auto end = text.find('\n', at);
            if (end != std::string::npos)
                return text.substr(at + marker.size(), end - at - marker.size());
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace mk::test
