// Test helper: a real xterm on a private Xvfb (xvfb_support.hpp), running
// one shell command, and its window's pixels read back with xwd. The xterm
// gets a clean environment: the test's own less DISPLAY, TERM, COLORTERM,
// TMUX and STY (so a test run inside tmux or screen does not leak in), with
// the given entries added. Its font is DejaVu Sans Mono (fonts-dejavu-core),
// so the cell size does not hang on which bitmap fonts are installed.
// No scroll bar and no borders: the window is the terminal's cells exactly.
// Where xterm is missing, started() is false and why_not() says why.
#pragma once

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

#include "x_terminal.hpp"

namespace mk::test {

class xterm_window : public x_terminal {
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

    // Ended by stop() (its command gets SIGHUP).
    xterm_window(const xvfb_server& x, const options& o)
        : x_terminal(x, {"/usr/bin/xterm", arguments(o), o.env, o.log, o.title}, "xterm") {}

  private:
    static std::vector<std::string> arguments(const options& o) {
        std::vector<std::string> args = {"xterm",
                                         "-geometry",
                                         std::to_string(o.cols) + "x" + std::to_string(o.rows) +
                                             "+0+0",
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
                                         o.title,
                                         "-n",
                                         o.title};
        args.insert(args.end(), o.xterm_args.begin(), o.xterm_args.end());
        args.insert(args.end(), {"-e", "/bin/sh", "-c", o.command});
        return args;
    }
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
