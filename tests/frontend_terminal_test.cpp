// The terminal front-end on a pseudo-terminal (what it writes, how it fails
// to open) and the headless front-end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "platform/frontend/headless_frontend.hpp"
#include "platform/frontend/pty_capture.hpp"
#include "platform/frontend/terminal_frontend.hpp"
#include "platform/screen/console.hpp"

namespace mk {
namespace {

TEST(frontend_terminal, refuses_what_is_not_a_terminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string error;
    auto front = terminal_frontend::open(terminal_options{fds[0], fds[1], "xterm-256color"}, error);
    EXPECT_EQ(front, nullptr);
    EXPECT_NE(error.find("needs a terminal"), std::string::npos) << error;
    close(fds[0]);
    close(fds[1]);
}

TEST(frontend_terminal, refuses_unknown_terminal_type) {
    pty_capture pty(100, 30);
    ASSERT_TRUE(pty.ok());
    std::string error;
    auto front = terminal_frontend::open(
        terminal_options{pty.slave_fd(), pty.slave_fd(), "no-such-terminal-type"}, error);
    EXPECT_EQ(front, nullptr);
    EXPECT_NE(error.find("no-such-terminal-type"), std::string::npos) << error;
}

class frontend_pty : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty_.ok());
        std::string error;
        front_ = terminal_frontend::open(
            terminal_options{pty_.slave_fd(), pty_.slave_fd(), "xterm-256color"}, error);
        ASSERT_NE(front_, nullptr) << error;
        con_.textmode(console::mode_80x25);
    }
    // What one present writes to the terminal.
    std::string present() {
        pty_.collect();
        front_->present(con_);
        return pty_.collect();
    }

    pty_capture pty_{100, 30};
    text_screen screen_;
    console con_{screen_};
    std::unique_ptr<terminal_frontend> front_;
};

TEST_F(frontend_pty, draws_only_what_changed) {
    con_.textattr(0x1E);
    con_.cprintf(0x01);
    const std::string first = present();
    EXPECT_NE(first.find("\u263A"), std::string::npos);
    EXPECT_EQ(present(), "") << "nothing changed, nothing written";

    con_.gotoxy(40, 12);
    con_.cprintf(0xDB);
    const std::string one = present();
    EXPECT_NE(one.find("\u2588"), std::string::npos);
    EXPECT_LT(one.size(), 80u) << "one cell redrawn, not the screen: "
                               << testing::PrintToString(one);
    EXPECT_EQ(one.find("\u263A"), std::string::npos);
}

TEST_F(frontend_pty, rings_the_bell_once_per_present) {
    present();
    con_.cprintf(7);
    con_.cprintf(7);
    const std::string out = present();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);
    EXPECT_EQ(present(), "");
}

TEST_F(frontend_pty, notice_when_too_small_then_screen_after_resize) {
    con_.textmode(console::mode_80x50);
    con_.cprintf('X');
    EXPECT_NE(present().find("Terminal too small: 80x50 needed, have 100x30"), std::string::npos);
    pty_.resize(100, 50);
    // The test is not the terminal's controlling process, so the kernel does
    // not signal it; ncurses learns of the size through SIGWINCH.
    std::raise(SIGWINCH);
    key_queue keys;
    // ncurses reports the new size with the input it reads.
    std::string out;
    for (int i = 0; i < 200 && out.find('X') == std::string::npos; ++i) {
        usleep(10000);
        front_->read_input(keys);
        out += pty_.collect();
    }
    EXPECT_NE(out.find('X'), std::string::npos) << "the screen is redrawn on resize";
    EXPECT_TRUE(keys.empty());
}

TEST_F(frontend_pty, shutdown_twice_is_harmless) {
    present();
    front_->shutdown();
    front_->shutdown();
    EXPECT_EQ(front_->input_fd(), -1);
    con_.cprintf('Y');
    EXPECT_EQ(present(), "") << "nothing drawn after shutdown";
}

TEST(frontend_headless, injected_keys_and_counted_presents) {
    headless_frontend front;
    text_screen screen;
    console con(screen);
    front.inject(pc_key::extended_key(0x3B));
    front.inject(pc_key::character('a'));
    key_queue keys;
    front.read_input(keys);
    EXPECT_EQ(keys.pop(), pc_key::extended_key(0x3B));
    EXPECT_EQ(keys.pop(), pc_key::character('a'));
    EXPECT_TRUE(keys.empty());
    front.read_input(keys);
    EXPECT_TRUE(keys.empty());

    con.cprintf(7);
    con.cprintf(7);
    front.present(con);
    front.present(con);
    EXPECT_EQ(front.presents(), 2u);
    EXPECT_EQ(front.bells(), 1u);
    EXPECT_EQ(front.presented_generation(), screen.generation());
    EXPECT_EQ(front.input_fd(), -1);
}

} // namespace
} // namespace mk
