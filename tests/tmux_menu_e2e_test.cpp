// End to end: the PC user's side of the program. The server runs in a tmux
// pane with its banner, without a configuration file; a virtual Dragon is
// connected over loopback TCP. Keys go in with `tmux send-keys`, what was
// drawn comes back with `tmux capture-pane`: the banner and the missing-file
// notice, Alt-F10's bar, Config -> Settings changing the emulation, OK
// saving the file, Alt-F1's help, and Alt-F10 Q ending the program with
// status 0 and the terminal given back; and a link notice too long for the
// banner's line and the " Ready." line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "config/config_info.hpp"
#include "config/config_record.hpp"
#include "dragon_sim/dragon_client.hpp"
#include "dragon_sim/stream_connection.hpp"
#include "tmux_support.hpp"

namespace {

namespace fs = std::filesystem;
using mk::test::tmux_session;
using namespace std::chrono_literals;

class tmux_menu_e2e : public mk::test::tmux_server_test {
  protected:
    tmux_menu_e2e() : tmux_server_test("mk-menu") {}

    // Starts the server with its banner and connects the Dragon.
    void start_server() {
        const auto port = mk::e2e::free_port();
        ASSERT_TRUE(port.has_value());
        link_spec_ = "tcp-listen:127.0.0.1:" + std::to_string(*port);
        ASSERT_TRUE(session_->start(banner_server_command(link_spec_), 100, 30, "tmux-256color"));
        ASSERT_NO_FATAL_FAILURE(connect_tcp(*port));
    }

    std::string link_spec_;
};

TEST_F(tmux_menu_e2e, banner_menu_settings_help_and_quit) {
    ASSERT_NO_FATAL_FAILURE(start_server());

    // The banner, until a key; the key goes nowhere.
    ASSERT_TRUE(
        wait_for({" Mi-Korda V3.1 for Linux ", "Mi-Korda for Linux",
                  "Link: listening on 127.0.0.1:" + link_spec_.substr(link_spec_.rfind(':') + 1),
                  "Release V3.1 December 1997", "Press A Key to Continue - Alt-F10 for Menu"}));
    ASSERT_TRUE(session_->send_keys("x"));
    ASSERT_TRUE(wait_for({"Mi-Korda Config File Not Found", "Loading Defaults"}));
    // " Ready." and the link's notice beside it.
    ASSERT_TRUE(tmux_session::wait_until([&] {
        return row(22).starts_with(" Ready.  listening on");
    })) << diagnosis();
    const auto keys = client_->keyboard();
    ASSERT_TRUE(keys.ok()) << keys.error;
    EXPECT_TRUE(keys.value.empty()) << "the key that ended the banner reached the Dragon";

    const std::string running = session_->display("#{alternate_on},#{cursor_flag}");
    EXPECT_EQ(running, "1,1") << "the program runs on the alternate screen";

    // Alt-F10: the bar across the top.
    ASSERT_TRUE(session_->send_keys("M-F10"));
    ASSERT_TRUE(wait_for({" Mi-Korda Main Menu "}));
    EXPECT_TRUE(row(2).starts_with("│ File         Edit        Config                      Help"
                                   "           Quit     │"))
        << row(2);

    // Config -> Settings: the emulation becomes DEC VT100, OK saves.
    ASSERT_TRUE(session_->send_keys("c"));
    ASSERT_TRUE(wait_for({" Settings ", " Save Config "}));
    ASSERT_TRUE(session_->send_keys("s"));
    ASSERT_TRUE(wait_for({" Mi-Korda Configuration ", "Terminal Emulation      : None"}));
    ASSERT_TRUE(session_->send_keys("Down Down Down Down Enter"));
    ASSERT_TRUE(wait_for({"2. DEC-VT100", "3. Dragon OS9/GO51"}));
    ASSERT_TRUE(session_->send_keys("2"));
    ASSERT_TRUE(wait_for({"Terminal Emulation      : DEC VT100"}));
    ASSERT_TRUE(session_->send_keys("Down Down Enter"));
    ASSERT_TRUE(wait_for({" Mi-Korda Configuration ", " Mi-Korda Main Menu "}, true));
    const fs::path saved = home_ / "mi_korda" / "mikorda3.cfg";
    ASSERT_TRUE(tmux_session::wait_until([&] { return fs::exists(saved); })) << diagnosis();
    std::ifstream in(saved, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(bytes.size(), mk::config_record::size);
    mk::config_info_type expected;
    expected.load_defaults();
    expected.emulation = 1;
    const auto image = mk::config_record::encode(expected);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(image.begin(), image.end()));
    // In force at once: the Dragon's VT100 sequences now act.
    ASSERT_TRUE(client_->send_text(std::string_view("\033[2J\033[Hvt100 at once")).ok());
    ASSERT_TRUE(tmux_session::wait_until([&] { return row(1) == "vt100 at once"; })) << diagnosis();

    // Alt-F1: the shipped help's contents topic; Esc gives the screen back.
    ASSERT_TRUE(session_->send_keys("M-F1"));
    ASSERT_TRUE(wait_for({" Mi-Korda Help ", "F1 - Contents"}));
    ASSERT_TRUE(session_->send_keys("Escape"));
    ASSERT_TRUE(wait_for({"F1 - Contents"}, true));
    EXPECT_EQ(row(1), "vt100 at once");

    // Alt-F10 Q: the program ends, status 0, the terminal as it was.
    ASSERT_TRUE(session_->send_keys("M-F10"));
    ASSERT_TRUE(wait_for({" Mi-Korda Main Menu "}));
    ASSERT_TRUE(session_->send_keys("q"));
    std::string status;
    ASSERT_TRUE(tmux_session::wait_until([&] {
        std::ifstream(status_file()) >> status;
        return !status.empty();
    })) << diagnosis();
    EXPECT_EQ(status, "0") << diagnosis();
    EXPECT_EQ(session_->display("#{alternate_on},#{mouse_any_flag},#{mouse_button_flag},"
                                "#{cursor_flag},#{keypad_flag}"),
              "0,0,0,1,0")
        << "alternate screen, mouse reporting, cursor and keypad given back";
}

// A link whose description is longer than the banner's line or the
// " Ready." line (a Unix socket deep in a directory tree) keeps the frame
// whole and its start and end in view: where the Dragon attaches and the
// process id, with "..." for the middle.
TEST_F(tmux_menu_e2e, a_long_link_description_keeps_the_banner_frame_and_its_end) {
    const fs::path sockets = dir_ / "sockets-for-the-dragon-with-a-rather-long-name";
    fs::create_directories(sockets);
    const std::string socket = (sockets / "dragon.sock").string();
    ASSERT_GT(socket.size(), 60u) << "too short to need fitting";
    ASSERT_TRUE(
        session_->start(banner_server_command("unix-listen:" + socket), 100, 30, "tmux-256color"));
    ASSERT_TRUE(wait_for({"Press A Key to Continue - Alt-F10 for Menu"}));
    const std::regex banner_line(
        "         \u2551 Link: listening on /.*\\.\\.\\..*/dragon\\.sock \\(pid [0-9]+\\) \u2551");
    EXPECT_TRUE(std::regex_match(row(10), banner_line)) << row(10) << "\n" << diagnosis();
    ASSERT_TRUE(session_->send_keys("x"));
    ASSERT_TRUE(tmux_session::wait_until([&] { return row(22).starts_with(" Ready."); }))
        << diagnosis();
    const std::regex ready_line(
        " Ready\\.  listening on /.*\\.\\.\\..*/dragon\\.sock \\(pid [0-9]+\\)");
    EXPECT_TRUE(std::regex_match(row(22), ready_line)) << row(22);
    EXPECT_LE(row(22).size(), 79u) << "the line keeps off the last column";
}

} // namespace
