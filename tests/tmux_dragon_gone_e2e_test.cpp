// End to end: a Dragon that goes while its graphics screen is shown. The
// server runs in a tmux pane with its banner, a virtual Dragon on loopback
// TCP. A Dragon that switches to graphics and disconnects without mode 0
// leaves the text screen as it was; while a Dragon is there and talking,
// Alt-F10 stays its own (the menu does not open over its picture); once it
// has been silent, Alt-F10 gives the text screen back and opens the menu.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dragon_sim/dragon_client.hpp"
#include "dragon_sim/stream_connection.hpp"
#include "tmux_support.hpp"

namespace {

namespace fs = std::filesystem;
using mk::test::tmux_session;
using namespace std::chrono_literals;

constexpr const char* before = "text before graphics";
constexpr const char* menu_title = " Mi-Korda Main Menu ";

class tmux_dragon_gone_e2e : public mk::test::tmux_server_test {
  protected:
    tmux_dragon_gone_e2e() : tmux_server_test("mk-gone") {}

    // The server with its banner (the Dragon is connected while it shows).
    void start_server(bool connect = true) {
        const auto port = mk::e2e::free_port();
        ASSERT_TRUE(port.has_value());
        port_ = *port;
        ASSERT_TRUE(
            session_->start(banner_server_command("tcp-listen:127.0.0.1:" + std::to_string(*port)),
                            100, 30, "tmux-256color"));
        if (connect) {
            ASSERT_NO_FATAL_FAILURE(connect_dragon());
        }
    }

    void connect_dragon() { ASSERT_NO_FATAL_FAILURE(connect_tcp(port_)); }

    // Past the banner and the missing-file notice to the " Ready." line.
    void dismiss_banner() {
        ASSERT_TRUE(wait_for({"Press A Key to Continue"}));
        ASSERT_TRUE(session_->send_keys("x"));
        ASSERT_TRUE(wait_for({" Ready."}));
    }

    // The Dragon's text, then graphics mode 20 and a light red line.
    void draw_without_leaving() {
        ASSERT_TRUE(client_->send_text(std::string(before) + "\r\n").ok());
        ASSERT_TRUE(client_->graphics_mode(20).ok());
        ASSERT_TRUE(client_->graphics_line(0, 100, 639, 100, 12).ok());
    }

    // Alt-F10 Q ends the program with status 0.
    void quit() {
        ASSERT_TRUE(session_->send_keys("M-F10"));
        ASSERT_TRUE(wait_for({menu_title}));
        ASSERT_TRUE(session_->send_keys("q"));
        std::string status;
        ASSERT_TRUE(tmux_session::wait_until([&] {
            std::ifstream(status_file()) >> status;
            return !status.empty();
        })) << diagnosis();
        EXPECT_EQ(status, "0") << diagnosis();
    }

    std::uint16_t port_ = 0;
};

// The Dragon switches to graphics while the banner holds the link and is
// gone by the time the user presses a key: the disconnect closes its
// graphics screen, so the text screen it wrote before is what shows, and
// Alt-F10 works at once.
TEST_F(tmux_dragon_gone_e2e, a_dragon_gone_in_graphics_leaves_the_text_screen_as_it_was) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_NO_FATAL_FAILURE(draw_without_leaving());
    client_.reset();
    link_.close();
    ASSERT_NO_FATAL_FAILURE(dismiss_banner());
    ASSERT_TRUE(wait_for({before})) << "the text screen is back after the disconnect";
    ASSERT_NO_FATAL_FAILURE(quit());
}

// The case as a user meets it: `dragon-sim draw` while the banner holds the
// link gets no reply, says what may be holding it, and asks for text mode
// before it goes; once the user presses a key the server reads it all and
// the text screen is what shows.
TEST_F(tmux_dragon_gone_e2e, dragon_sim_draw_timed_out_by_the_banner_leaves_text_mode) {
    ASSERT_NO_FATAL_FAILURE(start_server(false));
    ASSERT_TRUE(wait_for({"Press A Key to Continue"}));
    const fs::path err = dir_ / "sim.err";
    const std::string sim = std::string(DRAGON_SIM_BIN) +
                            " --link=tcp:127.0.0.1:" + std::to_string(port_) +
                            " --timeout 1 draw >/dev/null 2>" + tmux_session::quote(err.string());
    const int status = std::system(sim.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(err);
    std::stringstream said;
    said << in.rdbuf();
    EXPECT_NE(said.str().find("no reply within 1 s: the server may be waiting on its start-up "
                              "banner (for a key at the PC)"),
              std::string::npos)
        << said.str();

    ASSERT_TRUE(session_->send_keys("x"));
    // The next Dragon is served once the last one's bytes have all been read.
    ASSERT_NO_FATAL_FAILURE(connect_dragon());
    const auto px = client_->read_pixel(1, 1);
    ASSERT_TRUE(px.ok()) << px.error;
    EXPECT_EQ(px.value, 0) << "graphics is off";
    EXPECT_TRUE(wait_for({" Ready."})) << "the text screen shows";
    ASSERT_NO_FATAL_FAILURE(quit());
}

// While the Dragon is there and talking, Alt-F10 over its picture does
// nothing (the key that follows it reaches the Dragon, and the picture
// stays); once the Dragon has been silent a while, Alt-F10 gives the text
// screen back and opens the menu over it, and the Dragon finds graphics off.
TEST_F(tmux_dragon_gone_e2e, alt_f10_is_locked_while_the_dragon_talks_and_free_once_it_is_silent) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_NO_FATAL_FAILURE(dismiss_banner());
    ASSERT_NO_FATAL_FAILURE(draw_without_leaving());
    const auto drawn = client_->read_pixel(320, 100);
    ASSERT_TRUE(drawn.ok()) << drawn.error;
    ASSERT_EQ(drawn.value, 12);
    ASSERT_TRUE(wait_for({before}, true)) << "the picture covers the text screen";

    // The Dragon speaks just before the keys, whatever the wait above took.
    ASSERT_TRUE(client_->query().ok());
    ASSERT_TRUE(session_->send_keys("M-F10 y"));
    std::vector<std::uint8_t> keys;
    ASSERT_TRUE(tmux_session::wait_until([&] {
        const auto k = client_->keyboard();
        if (!k.ok()) return false;
        keys.insert(keys.end(), k.value.begin(), k.value.end());
        return !keys.empty();
    })) << diagnosis();
    EXPECT_EQ(keys, std::vector<std::uint8_t>{'y'}) << "Alt-F10 sent nothing to the Dragon";
    EXPECT_FALSE(shows(menu_title)) << diagnosis();
    EXPECT_FALSE(shows(before)) << diagnosis();
    const auto still = client_->read_pixel(320, 100);
    ASSERT_TRUE(still.ok()) << still.error;
    EXPECT_EQ(still.value, 12) << "the picture is still the Dragon's";

    // The Dragon stays connected and says nothing from now on.
    ASSERT_TRUE(tmux_session::wait_until(
        [&] {
            if (shows(menu_title)) return true;
            session_->send_keys("M-F10");
            std::this_thread::sleep_for(500ms);
            return shows(menu_title);
        },
        20s))
        << diagnosis();
    EXPECT_TRUE(shows(before)) << "the text screen as it was, under the menu\n" << diagnosis();
    ASSERT_TRUE(session_->send_keys("c"));
    ASSERT_TRUE(wait_for({" Save Config "}));
    ASSERT_TRUE(session_->send_keys("Escape"));
    ASSERT_TRUE(wait_for({menu_title}, true));
    const auto after = client_->read_pixel(320, 100);
    ASSERT_TRUE(after.ok()) << after.error;
    EXPECT_EQ(after.value, 0) << "graphics is off for the Dragon too";
    EXPECT_TRUE(shows(before)) << diagnosis();
    ASSERT_NO_FATAL_FAILURE(quit());
}

} // namespace
