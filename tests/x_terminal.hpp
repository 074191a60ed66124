// Test helper: a terminal emulator (xterm, kitty) as a child on a private
// Xvfb (xvfb_support.hpp), with its window's pixels read back with xwd. The
// child gets a clean environment: the test's own less DISPLAY, TERM,
// COLORTERM, TMUX, STY, WINDOWID and kitty's variables (so a test run inside
// tmux, screen or kitty does not leak in), then DISPLAY of the private X
// server and the given entries. Its stdin is /dev/null, its stdout and
// stderr the log, its signals at their defaults. stop() ends it with
// SIGTERM and reaps it. Where the X server or the program is missing,
// started() is false and why_not() says why.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "child_signals.hpp"
#include "xvfb_support.hpp"

extern char** environ;

namespace mk::test {

class x_terminal {
  public:
    struct launch {
        std::string program;           // the executable's path
        std::vector<std::string> args; // argv, argv[0] included
        std::vector<std::string> env;  // "NAME=value", added to the environment
        std::filesystem::path log;     // the child's stdout and stderr; empty: /dev/null
        std::string title;             // the window's name, for xwd
    };

    // package: the Debian package that holds the program, for why_not().
    x_terminal(const xvfb_server& x, launch l, const char* package) : x_(x), launch_(std::move(l)) {
        if (!x_.available())
            why_not_ = x_.why_not();
        else if (::access(launch_.program.c_str(), X_OK) != 0)
            why_not_ = launch_.program + " is not installed (Debian package " + package + ")";
        else
            spawn();
    }
    ~x_terminal() { stop(); }
    x_terminal(const x_terminal&) = delete;
    x_terminal& operator=(const x_terminal&) = delete;

    bool started() const { return pid_ > 0; }
    const std::string& why_not() const { return why_not_; }

    // The window as it is now; empty while it is not mapped.
    rgb_image pixels() const { return x_.window_pixels(launch_.title); }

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
        for (const std::string& extra : launch_.env) {
            const std::string name = extra.substr(0, extra.find('=') + 1);
            std::erase_if(env_text, [&](const std::string& e) { return e.starts_with(name); });
            env_text.push_back(extra);
        }
        std::vector<char*> argv;
        for (auto& a : launch_.args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env_text)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string log = launch_.log.empty() ? "/dev/null" : launch_.log.string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        default_child_signals(attr);
        const int rc =
            posix_spawn(&pid_, launch_.program.c_str(), &actions, &attr, argv.data(), envp.data());
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            why_not_ = "cannot start " + launch_.program + ": " + std::strerror(rc);
        }
    }

    const xvfb_server& x_;
    launch launch_;
    pid_t pid_ = -1;
    std::string why_not_;
};

// The colours of the wide runs (12 pixels or more) along row y of an image,
// black left out: the bars of a picture as a terminal showed them.
inline std::vector<std::uint32_t> bar_colours(const rgb_image& img, int y) {
    std::vector<std::uint32_t> out;
    if (img.width <= 0) return out;
    int start = 0;
    for (int x = 1; x <= img.width; ++x) {
        if (x < img.width && img.at(x, y) == img.at(start, y)) continue;
        const std::uint32_t c = img.at(start, y);
        if (x - start >= 12 && c != 0) out.push_back(c);
        start = x;
    }
    return out;
}

} // namespace mk::test
