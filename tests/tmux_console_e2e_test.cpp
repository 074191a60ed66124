// End to end: the whole server (mikorda-lpt, terminal front-end) runs in a
// detached tmux pane and listens on loopback TCP; the virtual Dragon connects,
// selects emulations and sends text, commands and keyboard requests. What the
// server drew is read back with `tmux capture-pane`, keys go in with
// `tmux send-keys`, and the key map comes from a configuration file in a
// temporary MIKORDA directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config_file.hpp"
#include "config/config_info.hpp"
#include "config/config_record.hpp"
#include "dragon_sim/dragon_client.hpp"
#include "dragon_sim/stream_connection.hpp"
#include "platform/frontend/terminal/terminal_palette.hpp"
#include "tmux_support.hpp"

namespace {

namespace fs = std::filesystem;
using mk::test::tmux_session;
using namespace std::chrono_literals;

// Key numbers and shift states of the key map.
constexpr int key_f1 = 0;
constexpr int key_up = 20;
constexpr int state_normal = 0;
constexpr int state_ctrl = 2;

// Whether pid is a live process; a zombie (ended, not yet reaped by init,
// which adopted it when tmux went) counts as ended.
bool process_running(pid_t pid) {
    if (kill(pid, 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    stat >> pid_field >> name >> state;
    return state != "Z";
}

// One expected pane row: 1-based row number and its text (trailing blanks
// are not part of what tmux captures).
struct row_case {
    int row;
    std::string text;
};

// "A B C" for "ABC": each cell of the 40-column mode takes two terminal columns.
std::string doubled(const std::string& s) {
    std::string out;
    for (char c : s) {
        out += c;
        out += ' ';
    }
    out.pop_back();
    return out;
}

// The SGR sequences written immediately before `text` in an escaped capture.
std::string sgr_before(const std::string& escaped, const std::string& text) {
    const std::size_t at = escaped.find(text);
    if (at == std::string::npos) return "(text not found)";
    std::size_t from = at;
    while (from > 0 && escaped[from - 1] == 'm') {
        const std::size_t esc = escaped.rfind("\033[", from - 1);
        if (esc == std::string::npos) break;
        from = esc;
    }
    return escaped.substr(from, at - from);
}

std::string xterm_fg(int pc_colour) {
    const int index =
        mk::terminal_palette::nearest_xterm_256(mk::terminal_palette::pc_rgb[pc_colour]);
    return "38;5;" + std::to_string(index) + "m";
}

class tmux_console_e2e : public mk::test::tmux_server_test {
  protected:
    tmux_console_e2e() : tmux_server_test("mk-e2e") {}

    void SetUp() override {
        tmux_server_test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        config_dir_ = dir_ / "config";
        fs::create_directories(config_dir_);
        write_config();
    }

    void TearDown() override {
        tmux_server_test::TearDown();
        stop_server();
    }

    // The key map under test: F1 → ESC O P, Up → ESC [ A, Ctrl+F1 → 'x';
    // Tab stays unmapped, so it is sent as its own code.
    void write_config() const {
        mk::config_info_type config;
        config.load_defaults();
        auto& keys = config.keymap.keys;
        const std::uint8_t f1[4] = {27, 79, 80, 0};
        const std::uint8_t up[4] = {27, '[', 'A', 0};
        std::copy(std::begin(f1), std::end(f1), keys[state_normal][key_f1]);
        std::copy(std::begin(up), std::end(up), keys[state_normal][key_up]);
        keys[state_ctrl][key_f1][0] = 'x';
        const auto image = mk::config_record::encode(config);
        std::ofstream(config_dir_ / mk::config_file::file_name, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
    }

    // Starts the server in a cols x rows pane and connects the Dragon to it.
    void start_server(int cols = 100, int rows = 30) {
        const auto port = mk::e2e::free_port();
        ASSERT_TRUE(port.has_value()) << "no free loopback port";
        port_ = *port;
        const fs::path pid_file = dir_ / "server.pid";
        const std::string command =
            "cd " + tmux_session::quote(home_.string()) + " && echo $$ > " +
            tmux_session::quote(pid_file.string()) +
            " && exec env HOME=" + tmux_session::quote(home_.string()) +
            " MIKORDA=" + tmux_session::quote(config_dir_.string()) + " " + MIKORDA_LPT_BIN +
            " --link=tcp-listen:127.0.0.1:" + std::to_string(*port) +
            " --no-banner --ui=terminal 2>" + tmux_session::quote(stderr_file().string());
        ASSERT_TRUE(session_->start(command, cols, rows, "tmux-256color"));
        ASSERT_TRUE(tmux_session::wait_until([&] { return fs::exists(pid_file); }));
        ASSERT_TRUE(tmux_session::wait_until([&] {
            std::ifstream(pid_file) >> server_pid_;
            return server_pid_ > 0;
        }));
        ASSERT_NO_FATAL_FAILURE(connect_tcp(*port));
    }

    // SIGHUP from tmux ends the server; one that outlives that is killed.
    void stop_server() {
        if (server_pid_ <= 0) return;
        const bool gone =
            tmux_session::wait_until([&] { return !process_running(server_pid_); }, 3s);
        if (!gone) {
            ADD_FAILURE() << "the server did not end on SIGHUP";
            kill(server_pid_, SIGKILL);
        }
        server_pid_ = 0;
    }

    void send(const std::string& bytes) {
        const auto r = client_->send_text(std::string_view(bytes));
        ASSERT_TRUE(r.ok()) << r.error;
    }

    // Waits until every listed row shows its text; reports each row that
    // differs, and the whole pane, when they never do.
    void expect_rows(const std::vector<row_case>& cases) const {
        std::vector<std::string> shown;
        auto matches = [&] {
            shown = session_->rows();
            for (const auto& c : cases) {
                const std::string actual =
                    c.row <= static_cast<int>(shown.size()) ? shown[c.row - 1] : "";
                if (actual != c.text) return false;
            }
            return true;
        };
        if (tmux_session::wait_until(matches)) return;
        for (const auto& c : cases) {
            const std::string actual =
                c.row <= static_cast<int>(shown.size()) ? shown[c.row - 1] : "(no such row)";
            EXPECT_EQ(actual, c.text) << "row " << c.row;
        }
        ADD_FAILURE() << diagnosis();
    }

    fs::path config_dir_;
    pid_t server_pid_ = 0;
    std::uint16_t port_ = 0;
};

TEST_F(tmux_console_e2e, vt100_stream_drawn_with_zero_based_addressing_and_colours) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_TRUE(client_->select_emulation(1).ok());
    ASSERT_NO_FATAL_FAILURE(send("\033[2J\033[HVT100 top"
                                 "\033[4;9HHello"                     // row 5, column 10
                                 "\033[9;0H0123456789\033[9;4H\033[K" // row 10 cut at column 5
                                 "\033[11;0H\033[1mBlue\033[0m plain \033[4mGreen\033[0m"
                                 "\033[19;29H")); // cursor left at row 20, column 30
    expect_rows({{1, "VT100 top"},
                 {5, "         Hello"},
                 {10, "0123"},
                 {12, "Blue plain Green"},
                 {22, ""}, // the " Ready." line went with the emulation's clear
                 {25, ""}});
    EXPECT_TRUE(tmux_session::wait_until([&] {
        return session_->display("#{cursor_x},#{cursor_y}") == "29,19";
    })) << session_->display("#{cursor_x},#{cursor_y}");
    // Bold shows as light blue, underline as light green, reset as white.
    const std::string escaped = session_->capture(true);
    EXPECT_NE(sgr_before(escaped, "Blue").find(xterm_fg(9)), std::string::npos)
        << sgr_before(escaped, "Blue");
    EXPECT_NE(sgr_before(escaped, " plain").find(xterm_fg(15)), std::string::npos)
        << sgr_before(escaped, " plain");
    EXPECT_NE(sgr_before(escaped, "Green").find(xterm_fg(10)), std::string::npos)
        << sgr_before(escaped, "Green");
}

TEST_F(tmux_console_e2e, go51_sequences_work_in_rows_1_to_24) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_TRUE(client_->select_emulation(2).ok());
    const char go51[] = "First"
                        "\033A\x0a\x0d"
                        "Addr" // column 11, row 14: 13 is a coordinate
                        "\033A\x00\x17"
                        "Bottom row" // row 24
                        "\033A\x00\x18"
                        "!" // row 25 is outside: refused
                        "\033K"
                        "Z"; // rows 1-24 scroll up, the cursor stays
    ASSERT_NO_FATAL_FAILURE(send(std::string(go51, sizeof go51 - 1)));
    expect_rows({{1, ""},
                 {13, "          Addr"},
                 {14, ""},
                 {23, "Bottom row!"},
                 {24, "           Z"},
                 {25, ""}});
    // A line feed on row 24 scrolls the 24-row window, not the screen.
    ASSERT_NO_FATAL_FAILURE(send("\r\nnew"));
    expect_rows({{22, "Bottom row!"}, {23, "           Z"}, {24, "new"}, {25, ""}});
    ASSERT_NO_FATAL_FAILURE(send("\x0c"
                                 "After clear"));
    expect_rows({{1, "After clear"}, {12, ""}, {22, ""}, {23, ""}, {24, ""}, {25, ""}});
}

// The link's notice shares the " Ready." line, so the Dragon's first text
// starts on the row below it, where the console's cursor was left.
TEST_F(tmux_console_e2e, link_notice_shares_the_ready_line_and_dragon_text_starts_below) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_NO_FATAL_FAILURE(send("First"));
    expect_rows({{21, ""},
                 {22, " Ready.  listening on 127.0.0.1:" + std::to_string(port_) + " (pid " +
                          std::to_string(server_pid_) + ")"},
                 {23, "First"},
                 {24, ""}});
}

// A disk image that cannot be opened is named on the screen, above the
// " Ready." line (so the Dragon's text still starts below it).
TEST_F(tmux_console_e2e, an_unusable_disk_image_is_named_above_the_ready_line) {
    fs::create_directories(home_ / "mi_korda" / "HDISK0.BIN");
    ASSERT_NO_FATAL_FAILURE(start_server());
    const std::string told = "disk image " + (home_ / "mi_korda" / "HDISK0.BIN").string() +
                             " cannot be opened: Is a directory";
    std::vector<std::string> shown;
    EXPECT_TRUE(tmux_session::wait_until([&] {
        shown = session_->rows();
        return shown.size() > 22 && !shown[20].empty() && told.starts_with(shown[20]) &&
               shown[21].starts_with(" Ready.");
    })) << diagnosis();
}

TEST_F(tmux_console_e2e, plain_text_and_command_output_drawn_raw) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_TRUE(client_->select_emulation(0).ok());
    // TAB is a glyph; LF alone keeps the column.
    ASSERT_NO_FATAL_FAILURE(send("plain\ttab\r\nline two\nX\r\n"));
    ASSERT_TRUE(client_->run_command("echo hello-from-sh").ok());
    ASSERT_NO_FATAL_FAILURE(send("after"));
    expect_rows(
        {{1, "plain○tab"}, {2, "line two"}, {3, "        X"}, {4, "hello-from-sh"}, {5, "after"}});
    // Under VT100 the Dragon's sequences act, the command's ESC is a glyph.
    ASSERT_TRUE(client_->select_emulation(1).ok());
    ASSERT_TRUE(client_->run_command("printf 'raw\\033[2Jend\\n'").ok());
    ASSERT_NO_FATAL_FAILURE(send("next\033[4;0Hvt"));
    expect_rows({{1, "raw←[2Jend"}, {2, "next"}, {5, "vt"}});
}

TEST_F(tmux_console_e2e, typed_keys_reach_the_dragon_through_the_key_map) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_TRUE(session_->send_keys("F1 a Up C-F1 Tab"));
    const std::vector<std::uint8_t> expected = {27, 79, 80, 'a', 27, '[', 'A', 'x', 9};
    std::vector<std::uint8_t> got;
    std::string error;
    tmux_session::wait_until([&] {
        const auto r = client_->keyboard();
        if (!r.ok()) error = r.error;
        got.insert(got.end(), r.value.begin(), r.value.end());
        return !r.ok() || got.size() >= expected.size();
    });
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(got, expected) << diagnosis();
    // Handed over once: the next request finds the buffer empty.
    const auto again = client_->keyboard();
    ASSERT_TRUE(again.ok()) << again.error;
    EXPECT_TRUE(again.value.empty());
}

// The row (0-based) of the pane that shows text, or -1.
int row_of(const std::vector<std::string>& rows, const std::string& text) {
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].find(text) != std::string::npos) return static_cast<int>(r);
    return -1;
}

// An X10 mouse report (what tmux-256color's kmous names): button code, then
// the 0-based cell, each sent as value + 32 (cells from 1).
std::string x10_report(int code, int col, int row) {
    char hex[64];
    std::snprintf(hex, sizeof hex, "-H 1b 5b 4d %02x %02x %02x", code + 32, col + 33, row + 33);
    return hex;
}

TEST_F(tmux_console_e2e, mouse_drag_copy_and_paste_reach_the_dragon) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    send("HELLO WORLD");
    int row = -1;
    ASSERT_TRUE(tmux_session::wait_until([&] {
        row = row_of(session_->rows(), "HELLO WORLD");
        return row >= 0;
    })) << diagnosis();
    // Each report is waited on until the pane changes, so none is folded
    // into the next before the program has seen it.
    auto send_and_see = [&](const std::string& report) {
        const std::string before = session_->rows(true)[static_cast<std::size_t>(row)];
        ASSERT_TRUE(session_->send_keys(report));
        ASSERT_TRUE(tmux_session::wait_until([&] {
            return session_->rows(true)[static_cast<std::size_t>(row)] != before;
        })) << report
            << "\n"
            << diagnosis();
    };
    // The main loop handles the link, then a key, then the mouse, each pass:
    // a second query answered means the pass that saw a report has ended,
    // so the report is handled before the next report or key is sent.
    auto passes_done = [&] {
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(client_->query().ok());
    };
    send_and_see(x10_report(35, 0, row)); // a move onto H: the pointer shows there
    passes_done();
    ASSERT_TRUE(session_->send_keys(x10_report(0, 0, row))); // left press
    send_and_see(x10_report(32, 4, row));                    // drag to O: H E L L lit
    passes_done();
    ASSERT_TRUE(session_->send_keys(x10_report(3, 4, row))); // release
    passes_done();
    ASSERT_TRUE(session_->send_keys("M-F10"));
    ASSERT_TRUE(tmux_session::wait_until([&] { return row_of(session_->rows(), "Quit") >= 0; }))
        << diagnosis();
    ASSERT_TRUE(session_->send_keys("e"));
    ASSERT_TRUE(session_->send_keys("c"));
    ASSERT_TRUE(tmux_session::wait_until([&] { return row_of(session_->rows(), "Quit") < 0; }));
    ASSERT_TRUE(session_->send_keys("M-F10"));
    ASSERT_TRUE(tmux_session::wait_until([&] { return row_of(session_->rows(), "Quit") >= 0; }));
    ASSERT_TRUE(session_->send_keys("e"));
    ASSERT_TRUE(session_->send_keys("p"));
    const std::vector<std::uint8_t> expected = {'H', 'E', 'L', 'L', 'O', '\r', '\n'};
    std::vector<std::uint8_t> got;
    tmux_session::wait_until([&] {
        const auto r = client_->keyboard();
        if (r.ok()) got.insert(got.end(), r.value.begin(), r.value.end());
        return !r.ok() || got.size() >= expected.size();
    });
    EXPECT_EQ(got, expected) << diagnosis();
}

TEST_F(tmux_console_e2e, keyboard_marking_and_export_write_the_file) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    send("EXPORT ME");
    int row = -1;
    ASSERT_TRUE(tmux_session::wait_until([&] {
        row = row_of(session_->rows(), "EXPORT ME");
        return row >= 0;
    })) << diagnosis();
    auto menu = [&](const char* pull_down, const char* entry) {
        ASSERT_TRUE(session_->send_keys("M-F10"));
        ASSERT_TRUE(tmux_session::wait_until([&] { return row_of(session_->rows(), "Quit") >= 0; }))
            << diagnosis();
        ASSERT_TRUE(session_->send_keys(pull_down));
        ASSERT_TRUE(session_->send_keys(entry));
    };
    menu("e", "m"); // Mark: the cursor starts at the top-left cell
    for (int i = 0; i < row; ++i)
        ASSERT_TRUE(session_->send_keys("Down"));
    ASSERT_TRUE(session_->send_keys("Enter"));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(session_->send_keys("Right"));
    ASSERT_TRUE(session_->send_keys("Enter"));
    menu("f", "e"); // Export Text
    const fs::path out = home_ / "out.txt";
    ASSERT_TRUE(tmux_session::wait_until([&] {
        return row_of(session_->rows(), "Export Filename") >= 0;
    })) << diagnosis();
    ASSERT_TRUE(session_->send_keys("-l " + tmux_session::quote(out.string())));
    ASSERT_TRUE(session_->send_keys("Enter"));
    std::string text;
    tmux_session::wait_until([&] {
        std::ifstream in(out, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
        return text.size() >= 11;
    });
    EXPECT_EQ(text, "EXPORT ME\r\n") << diagnosis();
}

// Text from the Dragon while a region is still being marked, with the keys
// or with the mouse, abandons the marking: its highlight goes with it, so
// no cell stays lit once the marking is over (Esc, or the next move).
TEST_F(tmux_console_e2e, text_during_a_marking_takes_its_highlight_with_it) {
    const std::string light_grey_background =
        "48;5;" +
        std::to_string(mk::terminal_palette::nearest_xterm_256(mk::terminal_palette::pc_rgb[7]));
    struct marking_case {
        const char* name;
        bool keys; // the keyboard marking, else a mouse drag
    };
    for (const marking_case c : {marking_case{"keys", true}, marking_case{"mouse", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start_server());
        send("MARK THIS ROW");
        int row = -1;
        ASSERT_TRUE(tmux_session::wait_until([&] {
            row = row_of(session_->rows(), "MARK THIS ROW");
            return row >= 0;
        })) << diagnosis();
        const auto row_lit = [&] {
            const auto rows = session_->rows(true);
            return rows[static_cast<std::size_t>(row)].find(light_grey_background) !=
                   std::string::npos;
        };
        const auto passes_done = [&] {
            for (int i = 0; i < 2; ++i)
                ASSERT_TRUE(client_->query().ok());
        };
        if (c.keys) {
            ASSERT_TRUE(session_->send_keys("M-F10"));
            ASSERT_TRUE(tmux_session::wait_until([&] {
                return row_of(session_->rows(), "Quit") >= 0;
            })) << diagnosis();
            ASSERT_TRUE(session_->send_keys("e"));
            ASSERT_TRUE(session_->send_keys("m"));
            for (int i = 0; i < row; ++i)
                ASSERT_TRUE(session_->send_keys("Down"));
            ASSERT_TRUE(session_->send_keys("Enter"));
            for (int i = 0; i < 4; ++i)
                ASSERT_TRUE(session_->send_keys("Right"));
        } else {
            ASSERT_TRUE(session_->send_keys(x10_report(35, 0, row)));
            passes_done();
            ASSERT_TRUE(session_->send_keys(x10_report(0, 0, row)));
            passes_done();
            ASSERT_TRUE(session_->send_keys(x10_report(32, 4, row)));
        }
        ASSERT_TRUE(tmux_session::wait_until(row_lit)) << "MARK lit\n" << diagnosis();
        send("\r\nmore text");
        ASSERT_TRUE(tmux_session::wait_until([&] {
            return row_of(session_->rows(), "more text") >= 0;
        })) << diagnosis();
        if (c.keys) {
            ASSERT_TRUE(session_->send_keys("Escape"));
        } else {
            ASSERT_TRUE(session_->send_keys(x10_report(32, 6, row + 4)));
            passes_done();
            ASSERT_TRUE(session_->send_keys(x10_report(3, 6, row + 4)));
        }
        passes_done();
        EXPECT_FALSE(row_lit()) << diagnosis();
        session_->kill_server();
        stop_server();
        client_.reset();
        link_.close();
    }
}

// A name typed into a file prompt with characters beyond ASCII (they reach
// the program, and show, as the PC's characters) names the host's file by
// its UTF-8 name: Import reads "é_in.txt", Export creates "ü_out.txt".
TEST_F(tmux_console_e2e, a_name_typed_with_accents_names_the_host_file_in_utf8) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    std::ofstream(home_ / "\u00e9_in.txt", std::ios::binary) << "from the PC";
    auto menu = [&](const char* pull_down, const char* entry, const char* prompt,
                    const std::string& name) {
        ASSERT_TRUE(session_->send_keys("M-F10"));
        ASSERT_TRUE(tmux_session::wait_until([&] { return row_of(session_->rows(), "Quit") >= 0; }))
            << diagnosis();
        ASSERT_TRUE(session_->send_keys(pull_down));
        ASSERT_TRUE(session_->send_keys(entry));
        ASSERT_TRUE(tmux_session::wait_until([&] { return row_of(session_->rows(), prompt) >= 0; }))
            << diagnosis();
        ASSERT_TRUE(session_->send_keys("-l " + tmux_session::quote(name)));
        ASSERT_TRUE(tmux_session::wait_until([&] {
            return row_of(session_->rows(), prompt + std::string(" : ") + name) >= 0;
        })) << diagnosis();
        ASSERT_TRUE(session_->send_keys("Enter"));
        ASSERT_TRUE(tmux_session::wait_until([&] { return row_of(session_->rows(), "Quit") < 0; }))
            << diagnosis();
    };
    ASSERT_NO_FATAL_FAILURE(menu("f", "i", "Import Filename", "\u00e9_in.txt"));
    std::string got;
    tmux_session::wait_until([&] {
        const auto r = client_->keyboard();
        if (r.ok()) got.append(r.value.begin(), r.value.end());
        return !r.ok() || got.size() >= 11;
    });
    EXPECT_EQ(got, "from the PC") << diagnosis();

    send("EXPORTED");
    ASSERT_TRUE(tmux_session::wait_until([&] { return row_of(session_->rows(), "EXPORTED") >= 0; }))
        << diagnosis();
    ASSERT_TRUE(session_->send_keys("M-F10"));
    ASSERT_TRUE(tmux_session::wait_until([&] { return row_of(session_->rows(), "Quit") >= 0; }));
    ASSERT_TRUE(session_->send_keys("e"));
    ASSERT_TRUE(session_->send_keys("s")); // Select All
    ASSERT_NO_FATAL_FAILURE(menu("f", "e", "Export Filename", "\u00fc_out.txt"));
    const fs::path out = home_ / "\u00fc_out.txt";
    std::string text;
    tmux_session::wait_until([&] {
        std::ifstream in(out, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
        return text.find("EXPORTED") != std::string::npos;
    });
    EXPECT_NE(text.find("\nEXPORTED\r\n"), std::string::npos) << diagnosis();
}

// What the Dragon puts on the screen under a selected region takes the
// region's highlight off first: a screen laid out anew (a text mode or an
// emulation set up) and a PC command's output as well as text. Once the
// Dragon's next text is shown, no cell stays lit.
TEST_F(tmux_console_e2e, the_dragons_screen_changes_take_a_selected_regions_highlight_off) {
    struct change_case {
        const char* name;
        std::function<bool(mk::sim::dragon_client&)> change;
    };
    const std::vector<change_case> cases = {
        {"text mode 80x25", [](auto& c) { return c.set_text_mode(1).ok(); }},
        {"text mode 40x25", [](auto& c) { return c.set_text_mode(0).ok(); }},
        {"emulation VT100", [](auto& c) { return c.select_emulation(1).ok(); }},
        {"command output", [](auto& c) { return c.run_command("printf 'one\\ntwo\\n'").ok(); }},
    };
    const std::string light_grey_background =
        "48;5;" +
        std::to_string(mk::terminal_palette::nearest_xterm_256(mk::terminal_palette::pc_rgb[7]));
    const auto highlighted = [&] {
        const std::string pane = session_->capture(true);
        return pane.find(light_grey_background) != std::string::npos;
    };
    const auto shows = [&](const std::string& text) {
        const auto rows = session_->rows();
        return std::any_of(rows.begin(), rows.end(),
                           [&](const std::string& r) { return r.find(text) != std::string::npos; });
    };
    ASSERT_NO_FATAL_FAILURE(start_server());
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(client_->set_text_mode(1).ok());
        ASSERT_NO_FATAL_FAILURE(send("SELECT ME\r\n"));
        expect_rows({{1, "SELECT ME"}});
        ASSERT_FALSE(highlighted()) << diagnosis();
        ASSERT_TRUE(session_->send_keys("M-F10"));
        ASSERT_TRUE(tmux_session::wait_until([&] { return row_of(session_->rows(), "Quit") >= 0; }))
            << diagnosis();
        ASSERT_TRUE(session_->send_keys("e"));
        ASSERT_TRUE(session_->send_keys("s")); // Select All: every cell lit
        ASSERT_TRUE(tmux_session::wait_until([&] {
            return row_of(session_->rows(), "Quit") < 0 && highlighted();
        })) << diagnosis();
        ASSERT_TRUE(c.change(*client_));
        ASSERT_NO_FATAL_FAILURE(send("after"));
        ASSERT_TRUE(tmux_session::wait_until([&] { return shows("after") || shows("a f t e r"); }))
            << diagnosis();
        EXPECT_FALSE(highlighted()) << diagnosis();
    }
}

TEST_F(tmux_console_e2e, alt_f1_opens_the_shipped_help_over_the_screen_and_esc_closes_it) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    // Written into user_dir (~/mi_korda/ by default) at start-up.
    ASSERT_TRUE(tmux_session::wait_until([&] {
        return fs::exists(home_ / "mi_korda" / "mkordhlp.txt") &&
               fs::exists(home_ / "mi_korda" / "mkordhlp.ndx");
    })) << diagnosis();
    ASSERT_TRUE(client_->select_emulation(1).ok());
    ASSERT_NO_FATAL_FAILURE(send("\033[2J\033[Hunder the help"));
    expect_rows({{1, "under the help"}});
    const auto shows = [&](const std::string& text) {
        const auto rows = session_->rows();
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
            return row.find(text) != std::string::npos;
        });
    };
    ASSERT_TRUE(session_->send_keys("M-F1"));
    ASSERT_TRUE(tmux_session::wait_until([&] {
        return shows(" Mi-Korda Help ") && shows("F1 - Contents") && shows("Referenced Topics");
    })) << diagnosis();
    // Text the Dragon sends while the help is open is shown once it closes.
    ASSERT_NO_FATAL_FAILURE(send("\r\nafter"));
    ASSERT_TRUE(session_->send_keys("PageDown"));
    ASSERT_TRUE(session_->send_keys("Escape"));
    expect_rows({{1, "under the help"}, {2, "after"}});
    EXPECT_FALSE(shows("Mi-Korda Help")) << diagnosis();
}

TEST_F(tmux_console_e2e, bell_reaches_the_terminal) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_TRUE(client_->select_emulation(0).ok());
    ASSERT_NO_FATAL_FAILURE(send("ding"));
    expect_rows({{1, "ding"}});
    EXPECT_EQ(session_->display("#{window_bell_flag}"), "0");
    ASSERT_NO_FATAL_FAILURE(send("\x07"));
    EXPECT_TRUE(tmux_session::wait_until([&] {
        return session_->display("#{window_bell_flag}") == "1";
    })) << "tmux saw no bell";
    expect_rows({{1, "ding"}}); // BEL draws nothing
}

TEST_F(tmux_console_e2e, forty_column_mode_draws_double_width_cells) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_TRUE(client_->set_text_mode(0).ok());
    const std::string full_row = "0123456789ABCDEFGHIJ0123456789abcdefghij";
    ASSERT_NO_FATAL_FAILURE(send("AB\r\n" + full_row + "END"));
    // 40 characters fill the row; the 41st wraps.
    expect_rows({{1, "A B"}, {2, doubled(full_row)}, {3, "E N D"}, {25, ""}});
}

TEST_F(tmux_console_e2e, fifty_row_mode_uses_fifty_terminal_rows) {
    ASSERT_NO_FATAL_FAILURE(start_server(100, 55));
    ASSERT_TRUE(client_->set_text_mode(2).ok());
    std::string text = "top";
    for (int r = 2; r <= 50; ++r)
        text += "\r\nrow" + std::to_string(r);
    ASSERT_NO_FATAL_FAILURE(send(text));
    expect_rows({{1, "top"}, {25, "row25"}, {26, "row26"}, {50, "row50"}, {51, ""}});
}

} // namespace
