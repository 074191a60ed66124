// End to end: a Dragon that goes while its graphics screen is shown. The
// server runs in a tmux pane with its banner, a virtual Dragon on loopback
// TCP. A Dragon that switches to graphics and disconnects without mode 0
// leaves the text screen as it was; while a Dragon is there and talking,
// Alt-F10 stays its own (the menu does not open over its picture); once it
// has been silent, Alt-F10 gives the text screen back and opens the menu.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dragon_sim/dragon_client.hpp"
#include "dragon_sim/endpoint.hpp"
#include "dragon_sim/stream_connection.hpp"
#include "tmux_support.hpp"

namespace {

namespace fs = std::filesystem;
using mk::test::tmux_session;
using namespace std::chrono_literals;

std::optional<std::uint16_t> free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    std::optional<std::uint16_t> port;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

constexpr const char* before = "text before graphics";
constexpr const char* menu_title = " Mi-Korda Main Menu ";

class tmux_dragon_gone_e2e : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!tmux_session::available()) GTEST_SKIP() << "tmux is not installed";
        static int serial = 0;
        const std::string socket =
            "mk-gone-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        dir_ = fs::temp_directory_path() / socket;
        home_ = dir_ / "home";
        fs::create_directories(home_);
        session_ = std::make_unique<tmux_session>(socket, dir_);
    }
    void TearDown() override {
        client_.reset();
        link_.close();
        if (session_) session_->kill_server();
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    // The server with its banner (the Dragon is connected while it shows);
    // the shell writes the exit status into a file once it ends.
    void start_server(bool connect = true) {
        const auto port = free_port();
        ASSERT_TRUE(port.has_value());
        port_ = *port;
        const std::string command =
            "cd " + tmux_session::quote(home_.string()) +
            " && env -u MIKORDA HOME=" + tmux_session::quote(home_.string()) + " " +
            MIKORDA_LPT_BIN + " --link=tcp-listen:127.0.0.1:" + std::to_string(*port) +
            " --ui=terminal 2>" + tmux_session::quote((dir_ / "stderr").string()) + "; echo $? > " +
            tmux_session::quote(status_file().string()) + "; sleep 60";
        ASSERT_TRUE(session_->start(command, 100, 30, "tmux-256color"));
        if (connect) {
            ASSERT_NO_FATAL_FAILURE(connect_dragon());
        }
    }

    void connect_dragon() {
        mk::sim::endpoint_spec spec;
        spec.kind = mk::sim::endpoint_kind::tcp;
        spec.port = port_;
        auto connected = mk::sim::stream_connection::connect(spec, 10s);
        ASSERT_TRUE(connected.ok()) << connected.error << "\n" << diagnosis();
        link_ = std::move(connected.value);
        client_ = std::make_unique<mk::sim::dragon_client>(link_);
    }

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

    fs::path status_file() const { return dir_ / "status"; }

    std::string diagnosis() const {
        std::ifstream err(dir_ / "stderr");
        std::stringstream text;
        text << err.rdbuf();
        return "pane:\n" + session_->capture() + "\nserver stderr:\n" + text.str();
    }
    bool shows(const std::string& text) const {
        const auto rows = session_->rows();
        return std::any_of(rows.begin(), rows.end(),
                           [&](const std::string& r) { return r.find(text) != std::string::npos; });
    }
    ::testing::AssertionResult wait_for(const std::vector<std::string>& texts, bool gone = false,
                                        std::chrono::milliseconds timeout = 5s) const {
        const bool ok = tmux_session::wait_until(
            [&] {
                return std::all_of(texts.begin(), texts.end(),
                                   [&](const std::string& t) { return shows(t) != gone; });
            },
            timeout);
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << (gone ? "still shown: " : "not shown: ") << texts.front() << "\n"
               << diagnosis();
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
    fs::path dir_;
    fs::path home_;
    std::unique_ptr<tmux_session> session_;
    mk::sim::stream_connection link_;
    std::unique_ptr<mk::sim::dragon_client> client_;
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
