// End to end: keyprobe (the terminal front-end) runs in a detached tmux
// session; keys go in with `tmux send-keys`, the PC codes read come back in
// keyprobe's log, and `tmux capture-pane` shows what was drawn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.hpp"
#include "tmux_support.hpp"

namespace {

namespace fs = std::filesystem;
using mk::test::tmux_session;
using namespace std::chrono_literals;

class frontend_tmux : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!tmux_session::available()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_TRUE(dir_.ok());
        static int serial = 0;
        session_ = std::make_unique<tmux_session>(
            "mk-fe-" + std::to_string(getpid()) + "-" + std::to_string(++serial), dir_.path());
        log_ = dir_ / "keys.log";
    }

    // Starts keyprobe in a cols x rows session whose TERM is term.
    // graphics: how keyprobe draws its picture (F2 shows it); env: variables
    // set for keyprobe.
    void start(const std::string& term, int cols = 100, int rows = 30, int mode = 3,
               const std::string& graphics = "symbols", const std::string& env = "") {
        const std::string cmd = "env " + env + " " + std::string(KEYPROBE_BIN) + " " +
                                log_.string() + " " + std::to_string(mode) + " " + graphics +
                                "; sleep 30";
        ASSERT_TRUE(session_->start(cmd, cols, rows, term));
        ASSERT_TRUE(wait_lines(1)) << "keyprobe did not start: " << read_log();
        ASSERT_EQ(lines().front(), "ready");
    }

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::ifstream in(log_);
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
    std::string read_log() const {
        std::string s;
        for (const auto& l : lines())
            s += l + "|";
        return s;
    }
    // Waits (up to 10 s) until the log has at least n lines.
    bool wait_lines(std::size_t n) const {
        for (int i = 0; i < 1000; ++i) {
            if (lines().size() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Waits (up to 10 s) until the pane shows text.
    bool wait_screen(const std::string& text) const {
        for (int i = 0; i < 1000; ++i) {
            if (session_->capture().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Sends each key and checks the code keyprobe logged for it.
    void check_keys(const std::vector<std::pair<const char*, const char*>>& cases) {
        for (const auto& [key, expected] : cases) {
            const std::size_t before = lines().size();
            ASSERT_TRUE(session_->send_keys(key)) << key;
            ASSERT_TRUE(wait_lines(before + 1)) << key << ": nothing read";
            EXPECT_EQ(lines()[before], expected) << "key " << key;
            EXPECT_EQ(lines().size(), before + 1) << "key " << key << " gave more than one code";
        }
    }

    // Types each report (hex bytes) and checks the line keyprobe logged for it.
    void check_mouse(const std::vector<std::pair<const char*, const char*>>& reports) {
        for (const auto& [hex, expected] : reports) {
            const std::size_t before = lines().size();
            ASSERT_TRUE(session_->send_keys(std::string("-H ") + hex)) << hex;
            ASSERT_TRUE(wait_lines(before + 1)) << hex << ": nothing read";
            EXPECT_EQ(lines()[before], expected) << hex;
        }
    }

    mk::test::temp_dir dir_{"mk-fe"};
    fs::path log_;
    std::unique_ptr<tmux_session> session_;
};

const std::vector<std::pair<const char*, const char*>> key_cases = {
    {"C-h", "08 00"}, // before any Ctrl+BackSpace sequence: the same code as after
    {"C-Space", "20 00"},  {"F1", "00 3b"},    {"S-F1", "00 54"},   {"C-F1", "00 5e"},
    {"M-F1", "00 68"},     {"M-F10", "00 71"}, {"F12", "00 86"},    {"S-F12", "00 88"},
    {"C-F12", "00 8a"},    {"M-F12", "00 8c"}, {"Up", "00 48"},     {"C-Up", "00 8d"},
    {"M-Up", "00 98"},     {"BTab", "00 0f"},  {"BSpace", "08 00"}, {"Escape", "1b 00"},
    {"a", "61 00"},        {"Enter", "0d 00"}, {"Home", "00 47"},   {"End", "00 4f"},
    {"PPage", "00 49"},    {"NPage", "00 51"}, {"IC", "00 52"},     {"DC", "00 53"},
    {"M-a", "00 1e"},      {"C-IC", "00 92"},  {"C-DC", "00 93"},   {"C-Home", "00 77"},
    {"C-NPage", "00 76"},  {"C-a", "01 00"},   {"Tab", "09 00"},    {"C-Tab", "00 94"},
    {"C-BSpace", "7f 00"}, {"C-h", "08 00"}, // and after Ctrl+BackSpace came as a sequence above
    {"-l é", "82 00"},
};

TEST_F(frontend_tmux, keys_under_tmux_256color) {
    start("tmux-256color");
    check_keys(key_cases);
}

TEST_F(frontend_tmux, keys_under_xterm_256color) {
    start("xterm-256color");
    check_keys(key_cases);
}

TEST_F(frontend_tmux, keys_under_screen_without_modifier_entries) {
    start("screen");
    check_keys({{"S-F1", "00 54"},
                {"C-F5", "00 62"},
                {"M-F10", "00 71"},
                {"C-Up", "00 8d"},
                {"C-Left", "00 73"},
                {"C-End", "00 75"},
                {"C-PPage", "00 84"}});
}

TEST_F(frontend_tmux, glyphs_colours_and_blink_drawn) {
    start("tmux-256color");
    ASSERT_TRUE(wait_screen("KEYPROBE"));
    const auto rows = session_->rows();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[0].substr(0, 8), "KEYPROBE");
    EXPECT_EQ(rows[1].substr(0, std::string("☺☻♥♦♣♠⌂░▒▓╔═╗█αßπ£").size()), "☺☻♥♦♣♠⌂░▒▓╔═╗█αßπ£");
    EXPECT_EQ(rows[2].substr(0, 21), "0123456789012345BLINK");
    EXPECT_EQ(rows[24].substr(0, 3), "END");
    // Yellow on blue and white on red as the nearest xterm-256 entries; blink.
    const std::string coloured = session_->capture(true);
    EXPECT_NE(coloured.find("\033[38;5;227m\033[48;5;19mKEYPROBE"), std::string::npos);
    EXPECT_NE(coloured.find("\033[38;5;231m\033[48;5;124m☺"), std::string::npos);
    EXPECT_NE(coloured.find("\033[5m"), std::string::npos);
    // A key changes row 5; the change reaches the terminal.
    check_keys({{"F1", "00 3b"}});
    EXPECT_TRUE(wait_screen("00 3B"));
}

TEST_F(frontend_tmux, forty_columns_take_two_terminal_columns_per_cell) {
    start("xterm-256color", 100, 30, 1);
    ASSERT_TRUE(wait_screen("K E Y P R O B E"));
    const auto rows = session_->rows();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[0].substr(0, 15), "K E Y P R O B E"); // tmux trims trailing blanks
    EXPECT_EQ(rows[24].substr(0, 5), "E N D");
}

TEST_F(frontend_tmux, too_small_terminal_shows_notice_until_resized) {
    start("tmux-256color", 60, 20);
    EXPECT_TRUE(wait_screen("Terminal too small: 80x25 needed, have 60x20"));
    EXPECT_EQ(session_->capture().find("KEYPROBE"), std::string::npos);
    ASSERT_TRUE(session_->resize(90, 26));
    EXPECT_TRUE(wait_screen("KEYPROBE"));
    EXPECT_EQ(session_->capture().find("Terminal too small"), std::string::npos);
    ASSERT_TRUE(session_->resize(85, 24));
    EXPECT_TRUE(wait_screen("Terminal too small: 80x25 needed, have 85x24"));
}

TEST_F(frontend_tmux, fifty_row_mode_needs_fifty_rows) {
    start("tmux-256color", 100, 30, 64);
    EXPECT_TRUE(wait_screen("Terminal too small: 80x50 needed, have 100x30"));
    ASSERT_TRUE(session_->resize(100, 52));
    ASSERT_TRUE(wait_screen("KEYPROBE"));
    const auto rows = session_->rows();
    ASSERT_GE(rows.size(), 50u);
    EXPECT_EQ(rows[49].substr(0, 3), "END");
}

// Mouse reports typed into the pane as the terminal would send them, in the
// format the terminfo entry names (SGR for xterm, X10 for tmux), and how
// keyprobe logs them: "mouse COL ROW BUTTONS LEFT-PRESSES RIGHT-PRESSES".

TEST_F(frontend_tmux, mouse_press_drag_release_in_sgr_under_xterm) {
    start("xterm-256color");
    check_mouse({
        {"1b 5b 3c 30 3b 31 31 3b 36 4d", "mouse 10 5 1 1 0"},        // ESC[<0;11;6M
        {"1b 5b 3c 33 32 3b 31 35 3b 37 4d", "mouse 14 6 1 0 0"},     // ESC[<32;15;7M
        {"1b 5b 3c 30 3b 31 35 3b 37 6d", "mouse 14 6 0 0 0"},        // ESC[<0;15;7m
        {"1b 5b 3c 32 3b 32 30 30 3b 39 39 4d", "mouse 79 24 2 0 1"}, // right, off screen
    });
}

TEST_F(frontend_tmux, mouse_press_drag_release_in_x10_under_tmux) {
    start("tmux-256color");
    check_mouse({
        {"1b 5b 4d 20 2b 26", "mouse 10 5 1 1 0"}, // ESC[M, button 0, col 11, row 6
        {"1b 5b 4d 40 2f 27", "mouse 14 6 1 0 0"}, // motion with the button held
        {"1b 5b 4d 23 2f 27", "mouse 14 6 0 0 0"}, // release
    });
}

TEST_F(frontend_tmux, garbled_mouse_reports_do_not_stop_the_keys) {
    start("xterm-256color");
    // Cut off, unknown button, huge numbers: dropped, keys still come.
    ASSERT_TRUE(session_->send_keys("-H 1b 5b 3c 30 3b 31"));
    ASSERT_TRUE(session_->send_keys("-H 1b 5b 3c 39 39 3b 35 3b 35 4d"));
    ASSERT_TRUE(session_->send_keys("-H 1b 5b 3c 30 3b 39 39 39 39 39 39 39 39 39 39 3b 35 4d"));
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(session_->send_keys("F1"));
        if (wait_lines(2) && lines().back() == "00 3b") break;
    }
    EXPECT_EQ(lines().back(), "00 3b") << read_log();
}

// A pane cell as capture-pane -e shows it: its glyph and the colours in
// force, each -1 (the default), an xterm-256 index, or 0x1000000 + RGB.
struct pane_cell {
    std::string glyph;
    int fg = -1, bg = -1;
    bool reverse = false;
};

std::vector<pane_cell> pane_cells(const std::string& row) {
    std::vector<pane_cell> cells;
    pane_cell state;
    for (std::size_t i = 0; i < row.size();) {
        if (row[i] == '\033' && i + 1 < row.size() && row[i + 1] == '[') {
            const std::size_t m = row.find('m', i);
            if (m == std::string::npos) break;
            std::vector<int> p;
            std::string number;
            for (char c : row.substr(i + 2, m - i - 2) + ";") {
                if (c == ';') {
                    p.push_back(number.empty() ? 0 : std::stoi(number));
                    number.clear();
                } else {
                    number += c;
                }
            }
            for (std::size_t k = 0; k < p.size(); ++k) {
                const int v = p[k];
                const auto colour = [&](int& target) {
                    if (k + 2 < p.size() && p[k + 1] == 5) {
                        target = p[k + 2];
                        k += 2;
                    } else if (k + 4 < p.size() && p[k + 1] == 2) {
                        target = 0x1000000 + (p[k + 2] << 16) + (p[k + 3] << 8) + p[k + 4];
                        k += 4;
                    }
                };
                if (v == 0)
                    state = pane_cell{};
                else if (v == 7)
                    state.reverse = true;
                else if (v == 27)
                    state.reverse = false;
                else if (v == 38)
                    colour(state.fg);
                else if (v == 48)
                    colour(state.bg);
                else if (v == 39)
                    state.fg = -1;
                else if (v == 49)
                    state.bg = -1;
                else if (v >= 30 && v <= 37)
                    state.fg = v - 30;
                else if (v >= 40 && v <= 47)
                    state.bg = v - 40;
            }
            i = m + 1;
            continue;
        }
        std::size_t len = 1;
        const unsigned char c = static_cast<unsigned char>(row[i]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        pane_cell cell = state;
        cell.glyph = row.substr(i, len);
        cells.push_back(cell);
        i += len;
    }
    return cells;
}

// Red, blue or white: what a cell in a solid area of the picture shows (a
// space its background, a block its foreground, swapped when reversed),
// whatever encoding tmux keeps (24-bit, or the xterm-256 entries).
std::string colour_name(const pane_cell& cell) {
    const bool shows_background = (cell.glyph == " ") != cell.reverse;
    const int c = shows_background ? cell.bg : cell.fg;
    if (c < 0) return "default";
    int r = 0, g = 0, b = 0;
    if (c >= 0x1000000) {
        r = (c >> 16) & 0xFF;
        g = (c >> 8) & 0xFF;
        b = c & 0xFF;
    } else if (c >= 16 && c <= 231) {
        const int steps[] = {0, 95, 135, 175, 215, 255};
        r = steps[(c - 16) / 36];
        g = steps[(c - 16) / 6 % 6];
        b = steps[(c - 16) % 6];
    } else if (c >= 232 && c <= 255) {
        r = g = b = 8 + (c - 232) * 10;
    } else {
        return "index " + std::to_string(c);
    }
    if (r > 200 && g > 200 && b > 200) return "white";
    if (r > 120 && g < 60 && b < 60) return "red";
    if (b > 120 && r < 60 && g < 60) return "blue";
    return "rgb " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
}

// The colour of one cell of the pane's capture, "none" where there is no cell.
std::string colour_at(const std::vector<std::string>& rows, int col, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return "none";
    const auto cells = pane_cells(rows[static_cast<std::size_t>(row)]);
    if (col < 0 || static_cast<std::size_t>(col) >= cells.size()) return "none";
    return colour_name(cells[static_cast<std::size_t>(col)]);
}

struct picture_cell_case {
    const char* name;
    int col, row; // pane cell
    const char* colour;
};

void check_picture_cells(const std::vector<std::string>& rows,
                         const std::vector<picture_cell_case>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(colour_at(rows, c.col, c.row), c.colour) << c.name;
}

// keyprobe's picture in a 100 x 30 pane: 80 x 30 cells from column 10; the
// left half red, the right half blue, a white band over picture rows
// 200-279, which is pane rows 12-17.
const std::vector<picture_cell_case> picture_cells = {
    {"top left, red", 20, 3, "red"},
    {"top right, blue", 80, 3, "blue"},
    {"band middle left, white", 30, 15, "white"},
    {"band middle right, white", 70, 15, "white"},
    {"bottom left, red", 12, 27, "red"},
    {"bottom right, blue", 87, 27, "blue"},
};

// F2 shows keyprobe's picture: its cells in the right colours; F2 again
// brings back the text screen exactly as it was, colours included.
class frontend_tmux_picture : public frontend_tmux {
  protected:
    void check_round_trip(const std::string& env) {
        start("tmux-256color", 100, 30, 3, "symbols", env);
        ASSERT_TRUE(wait_screen("KEYPROBE"));
        const std::string text_before = session_->capture(true);
        ASSERT_TRUE(session_->send_keys("F2"));
        // The whole picture is written in one go: its last row is there last.
        ASSERT_TRUE(tmux_session::wait_until(
            [&] { return colour_at(session_->rows(true), 87, 27) == "blue"; }, 10s));
        EXPECT_EQ(session_->capture().find("KEYPROBE"), std::string::npos);
        check_picture_cells(session_->rows(true), picture_cells);
        ASSERT_TRUE(session_->send_keys("F2"));
        ASSERT_TRUE(wait_screen("KEYPROBE"));
        EXPECT_TRUE(
            tmux_session::wait_until([&] { return session_->capture(true) == text_before; }, 10s))
            << "text after the picture:\n"
            << session_->capture(true) << "\nbefore:\n"
            << text_before;
    }
};

TEST_F(frontend_tmux_picture, in_24_bit_colour_at_known_cells_then_the_text_exactly) {
    check_round_trip("COLORTERM=truecolor");
}

TEST_F(frontend_tmux_picture, in_256_colours_at_known_cells_then_the_text_exactly) {
    check_round_trip("COLORTERM=");
}

TEST_F(frontend_tmux, auto_picks_symbols_under_tmux_without_waiting_long) {
    const auto started = std::chrono::steady_clock::now();
    start("tmux-256color", 100, 30, 3, "auto");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_TRUE(wait_screen("KEYPROBE"));
    ASSERT_TRUE(session_->send_keys("F2"));
    ASSERT_TRUE(tmux_session::wait_until(
        [&] { return colour_at(session_->rows(true), 87, 27) == "blue"; }, 10s));
    check_picture_cells(session_->rows(true), picture_cells);
    // The answers to the queries were not taken for keys.
    EXPECT_EQ(lines().size(), 2u) << read_log();
}

} // namespace
