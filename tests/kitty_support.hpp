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

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "x_terminal.hpp"

namespace mk::test {

class kitty_window : public x_terminal {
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

    kitty_window(const xvfb_server& x, const options& o)
        : x_terminal(x,
                     {program,
                      {"kitty",   "--config=NONE",
                       "--title", o.title,
                       "-o",      "font_family=DejaVu Sans Mono",
                       "-o",      "font_size=10",
                       "-o",      "window_padding_width=0",
                       "-o",      "remember_window_size=no",
                       "-o",      "initial_window_width=" + std::to_string(o.cols) + "c",
                       "-o",      "initial_window_height=" + std::to_string(o.rows) + "c",
                       "-o",      "update_check_interval=0",
                       "/bin/sh", "-c",
                       o.command},
                      o.env,
                      o.log,
                      o.title},
                     "kitty") {}
};

} // namespace mk::test
