/*
 * Runs one bounded question-and-answer exchange with the terminal and hands the collected bytes to
 * the parser. The terminal's settings are saved first and put back before parsing, whichever way
 * the loops end. The cell size from the terminal driver is a separate source that needs no
 * exchange.
 */
#include "platform/frontend/terminal/terminal_query.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace mk {

// A 24-bit colour set and the SGR asked back (DECRQSS), then reset;
// colour 255 asked for (OSC 4); the device attributes last.
const char* const terminal_queries = "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\"
                                     "\033[16t"
                                     "\033[0;38;2;1;2;3m\033P$qm\033\\\033[0m"
                                     "\033]4;255;?\033\\"
                                     "\033[c";

terminal_answers query_terminal(int in_fd, int out_fd, int timeout_ms) {
    termios saved{};
    if (tcgetattr(in_fd, &saved) != 0) return {};
    termios raw = saved;
    // Without raw mode the answers would be echoed on the screen and held back until a newline.
    cfmakeraw(&raw);
    // With both at zero read() does not block; the waiting is left to poll() below, which keeps to
    // the deadline.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(in_fd, TCSANOW, &raw) != 0) return {};
    const std::string queries = terminal_queries;
    std::size_t written = 0;
    while (written < queries.size()) {
        const ssize_t n = ::write(out_fd, queries.data() + written, queries.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    std::string answers;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // If a write failed, no answers are waited for. The size limit ends the loop when input keeps
    // coming without completing the answers.
    while (written == queries.size() && !answers_complete(answers) && answers.size() < 4096) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{in_fd, POLLIN, 0};
        // A timeout or an interrupted poll() goes back to the deadline test, which decides whether
        // to go on.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        if ((p.revents & POLLIN) == 0) break; // hung up
        char buf[256];
        const ssize_t n = ::read(in_fd, buf, sizeof buf);
        if (n <= 0) break;
        answers.append(buf, static_cast<std::size_t>(n));
    }
    tcsetattr(in_fd, TCSANOW, &saved);
    return parse_terminal_answers(answers);
}

void terminal_cell_pixels(int fd, int& cell_w, int& cell_h) {
    cell_w = cell_h = 0;
    winsize ws{};
    // The column and row tests also keep the divisions below from dividing by zero.
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return;
    if (ws.ws_xpixel == 0 || ws.ws_ypixel == 0) return;
    cell_w = ws.ws_xpixel / ws.ws_col;
    cell_h = ws.ws_ypixel / ws.ws_row;
}

} // namespace mk
