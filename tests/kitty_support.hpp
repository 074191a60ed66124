// Test helper: a real kitty terminal on a private Xvfb (xvfb_support.hpp),
// running one shell command, and its window's pixels read back with xwd.
// kitty draws with OpenGL: on Xvfb that is Mesa's software renderer. It
// starts with no configuration of the user's (--config=NONE), DejaVu Sans
// Mono at 10 points, no padding, a window of cols x rows cells, and a clean
// environment: the test's own less DISPLAY, TERM, COLORTERM, TMUX, STY and
// KITTY_WINDOW_ID, with the given entries added (kitty sets TERM and
// KITTY_WINDOW_ID for its command itself). Where kitty is missing,
// started() is false and why_not() says why.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "xvfb_support.hpp"

extern char** environ;

namespace mk::test {

class kitty_window {
  public:
    struct options {
        std::string title;            // the window's name, for xwd
        std::string command;          // run with sh -c
        std::vector<std::string> env; // "NAME=value", added to the environment
        std::filesystem::path log;    // kitty's own stdout and stderr
        int cols = 100, rows = 40;
    };

    static constexpr const char* program = "/usr/bin/kitty";
    static bool installed() { return ::access(program, X_OK) == 0; }

    kitty_window(const xvfb_server& x, options o) : x_(x), options_(std::move(o)) {
        if (!x_.available()) {
            why_not_ = x_.why_not();
            return;
        }
        if (!installed()) {
            why_not_ = "kitty is not installed (Debian package kitty)";
            return;
        }
        spawn();
    }
    ~kitty_window() { stop(); }
    kitty_window(const kitty_window&) = delete;
    kitty_window& operator=(const kitty_window&) = delete;

    bool started() const { return pid_ > 0; }
    const std::string& why_not() const { return why_not_; }

    // The window as it is now; empty while it is not mapped.
    rgb_image pixels() const { return x_.window_pixels(options_.title); }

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
                                     "STY=", "WINDOWID=", "KITTY_WINDOW_ID=", "KITTY_PID="})
                dropped = dropped || entry.starts_with(name);
            if (!dropped) env_text.emplace_back(entry);
        }
        env_text.push_back("DISPLAY=" + x_.display());
        for (const std::string& extra : options_.env) {
            const std::string name = extra.substr(0, extra.find('=') + 1);
            std::erase_if(env_text, [&](const std::string& e) { return e.starts_with(name); });
            env_text.push_back(extra);
        }
        std::vector<std::string> args = {
            "kitty",
            "--config=NONE",
            "--title",
            options_.title,
            "-o",
            "font_family=DejaVu Sans Mono",
            "-o",
            "font_size=10",
            "-o",
            "window_padding_width=0",
            "-o",
            "remember_window_size=no",
            "-o",
            "initial_window_width=" + std::to_string(options_.cols) + "c",
            "-o",
            "initial_window_height=" + std::to_string(options_.rows) + "c",
            "-o",
            "update_check_interval=0",
            "/bin/sh",
            "-c",
            options_.command};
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
        const int rc = posix_spawn(&pid_, program, &actions, &attr, argv.data(), envp.data());
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            why_not_ = std::string("cannot start kitty: ") + std::strerror(rc);
        }
    }

    const xvfb_server& x_;
    options options_;
    pid_t pid_ = -1;
    std::string why_not_;
};

} // namespace mk::test
