// The terminal front-end on a pseudo-terminal (what it writes for the
// damage, the pointer and the picture, the mouse reports it reads, how it
// fails to open and notices a hang-up) and the headless front-end.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>

#include "fakes/fake_clock.hpp"
#include "platform/display_state.hpp"
#include "platform/frontend/headless/headless_frontend.hpp"
#include "platform/frontend/pty_capture.hpp"
#include "platform/frontend/terminal/terminal_frontend.hpp"
#include "platform/frontend/terminal/terminal_palette.hpp"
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
        terminal_options options{pty_.slave_fd(), pty_.slave_fd(), "xterm-256color"};
        options.clock = &clock_;
        front_ = terminal_frontend::open(options, error);
        ASSERT_NE(front_, nullptr) << error;
        opening_ = pty_.collect();
        con_.textmode(console::mode_80x25);
    }
    // What one present writes to the terminal; presents as the pump does,
    // only when there is damage.
    std::string present() {
        pty_.collect();
        if (display_.changed() || front_->redraw_pending()) {
            front_->present(display_);
            display_.presented();
        }
        return pty_.collect();
    }
    // Types bytes at the terminal and reads them until the queue shows them.
    void type(const std::string& bytes) {
        ASSERT_TRUE(pty_.type(bytes));
        front_->wait({}, 2000);
        for (int i = 0; i < 50; ++i) {
            front_->read_input(input_);
            if (!input_.keys.empty() || input_.mouse.take_moved() || input_.mouse.pressed()) return;
            front_->wait({}, 20);
        }
    }

    // A picture of sixteen columns of colour, the top 8 pixel rows white.
    void show_colour_bars() {
        frame_buffer& fb = display_.frame();
        fb.resize(640, 480);
        fb.set_palette(terminal_palette::pc_rgb);
        for (int i = 0; i < 16; ++i)
            fb.fill_rect({i * 40, 0, 40, 480}, static_cast<std::uint8_t>(i));
        fb.fill_rect({0, 0, 640, 8}, 15);
        display_.show(shown_screen::graphics);
    }

    pty_capture pty_{100, 30};
    manual_clock clock_;
    text_screen screen_;
    console con_{screen_};
    display_state display_{con_};
    input_queue input_;
    std::unique_ptr<terminal_frontend> front_;
    std::string opening_;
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

    // A damaged row whose cells are as shown writes nothing but the cursor.
    screen_.set(0, 0, screen_.at(0, 0));
    EXPECT_EQ(present().find("\u263A"), std::string::npos);
}

TEST_F(frontend_pty, rings_the_bell_once_per_present) {
    present();
    con_.cprintf(7);
    con_.cprintf(7);
    const std::string out = present();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);
    EXPECT_EQ(present(), "");
}

TEST_F(frontend_pty, pointer_is_a_cell_in_swapped_colours_and_moves_cell_by_cell) {
    con_.textattr(0x1E); // yellow on blue
    con_.clrscr();
    present();
    display_.show_pointer(true);
    display_.move_pointer(10, 5);
    const std::string shown = present();
    EXPECT_FALSE(shown.empty());
    EXPECT_LT(shown.size(), 60u) << testing::PrintToString(shown);
    display_.move_pointer(11, 5);
    const std::string moved = present();
    EXPECT_FALSE(moved.empty());
    EXPECT_LT(moved.size(), 80u) << "two cells redrawn: " << testing::PrintToString(moved);
    display_.move_pointer(500, -3); // clamped onto the screen
    EXPECT_EQ(display_.pointer().col, 79);
    EXPECT_EQ(display_.pointer().row, 0);
    display_.show_pointer(false);
    EXPECT_FALSE(present().empty()) << "hiding the pointer redraws its cell";
    EXPECT_EQ(present(), "");
}

TEST_F(frontend_pty, picture_in_block_symbols_then_text_back_exactly) {
    con_.textattr(0x1E);
    con_.cprintf('T');
    present();
    show_colour_bars();
    const std::string full = present();
    EXPECT_TRUE(full.find("\u2580") != std::string::npos ||
                full.find("\u2584") != std::string::npos)
        << "white above black is a half block";
    EXPECT_EQ(front_->graphics(), graphics_mode::symbols);

    clock_.advance(terminal_frontend::picture_frame_ms);
    display_.frame().fill_rect({300, 200, 10, 10}, 4);
    const std::string small = present();
    EXPECT_FALSE(small.empty());
    EXPECT_LT(small.size(), full.size() / 20) << "only the damaged cells";
    EXPECT_EQ(present(), "");

    display_.show(shown_screen::text);
    const std::string back = present();
    EXPECT_NE(back.find('T'), std::string::npos) << "the text screen is drawn again whole";
}

TEST_F(frontend_pty, picture_frames_come_at_most_thirty_a_second_and_keep_their_damage) {
    present();
    show_colour_bars();
    EXPECT_FALSE(present().empty());
    // Damage within the frame time waits, and is not forgotten.
    clock_.advance(terminal_frontend::picture_frame_ms - 1);
    display_.frame().fill_rect({0, 240, 10, 10}, 14);
    EXPECT_EQ(present(), "");
    EXPECT_TRUE(front_->redraw_pending());
    display_.frame().fill_rect({630, 470, 10, 10}, 14);
    EXPECT_EQ(present(), "");
    clock_.advance(1);
    const std::string both = present();
    EXPECT_FALSE(front_->redraw_pending());
    // Two spans, each placed at its cells: row 16 from the left edge of the
    // picture (column 11), and the bottom row.
    EXPECT_NE(both.find("\033[16;11H"), std::string::npos) << testing::PrintToString(both);
    EXPECT_NE(both.find("\033[30;"), std::string::npos) << testing::PrintToString(both);
    EXPECT_EQ(present(), "");
}

TEST_F(frontend_pty, mouse_reporting_on_with_drags_and_sgr_and_off_at_shutdown) {
    EXPECT_TRUE(front_->has_mouse());
    EXPECT_NE(opening_.find("\033[?1002h"), std::string::npos);
    EXPECT_NE(opening_.find("\033[?1003h"), std::string::npos) << "moves without a button too";
    EXPECT_NE(opening_.find("\033[?1006h"), std::string::npos);
    front_->shutdown();
    const std::string closing = pty_.collect();
    EXPECT_NE(closing.find("\033[?1002l"), std::string::npos);
    EXPECT_NE(closing.find("\033[?1003l"), std::string::npos);
    EXPECT_NE(closing.find("\033[?1006l"), std::string::npos);
}

TEST_F(frontend_pty, sgr_mouse_reports_become_cells_buttons_and_presses) {
    present();
    type("\033[<0;11;6M"); // left press at terminal column 11, row 6
    EXPECT_EQ(input_.mouse.col(), 10);
    EXPECT_EQ(input_.mouse.row(), 5);
    EXPECT_EQ(input_.mouse.buttons(), mouse_button::left);
    EXPECT_EQ(input_.mouse.take_presses(mouse_button::left), 1);
    type("\033[<32;15;7M"); // drag
    EXPECT_EQ(input_.mouse.col(), 14);
    EXPECT_EQ(input_.mouse.row(), 6);
    EXPECT_EQ(input_.mouse.buttons(), mouse_button::left);
    type("\033[<0;15;7m"); // release
    EXPECT_EQ(input_.mouse.buttons(), 0);
    type("\033[<2;300;90M"); // right press outside the PC screen: clamped
    EXPECT_EQ(input_.mouse.col(), 79);
    EXPECT_EQ(input_.mouse.row(), 24);
    EXPECT_EQ(input_.mouse.take_presses(mouse_button::right), 1);
    type("\033[<2;300;90m");
    // Wheel and middle button are dropped; the keys around them survive.
    type("a\033[<64;5;5M\033[<1;5;5Mb");
    EXPECT_EQ(input_.mouse.col(), 79);
    EXPECT_EQ(input_.keys.pop(), pc_key::character('a'));
    for (int i = 0; i < 20 && input_.keys.empty(); ++i)
        type("");
    EXPECT_EQ(input_.keys.pop(), pc_key::character('b'));
    EXPECT_EQ(input_.mouse.take_presses(mouse_button::left), 0);
}

TEST_F(frontend_pty, copied_text_goes_to_the_desktop_as_osc_52) {
    const std::uint8_t text[] = {'H', 'i', 0x01, 0x0D, 0x0A};
    front_->copy_to_desktop(text);
    // "Hi\u263A\n" in base64.
    EXPECT_NE(pty_.collect().find("\033]52;c;SGnimLoK\a"), std::string::npos);
}

TEST_F(frontend_pty, wait_wakes_on_typed_input) {
    ASSERT_TRUE(pty_.type("k"));
    const auto start = std::chrono::steady_clock::now();
    front_->wait({}, 60000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    for (int i = 0; i < 50 && input_.keys.empty(); ++i) {
        front_->read_input(input_);
        front_->wait({}, 20);
    }
    EXPECT_EQ(input_.keys.pop(), pc_key::character('k'));
}

// A read takes at most max_inputs_per_read inputs, so a flood of typed
// input leaves the caller its turn; the rest comes with the next reads, and
// an ESC that ends a read at the bound is not taken for a lone Esc.
TEST_F(frontend_pty, reads_a_bounded_number_of_inputs_a_call) {
    const int bound = terminal_frontend::max_inputs_per_read;
    const std::string typed =
        std::string(static_cast<std::size_t>(bound - 1), 'a') + "\033x" + std::string(10, 'b');
    ASSERT_TRUE(pty_.type(typed));
    // Everything typed is waiting at the terminal before the first read.
    int waiting = 0;
    for (int i = 0; i < 500 && waiting < static_cast<int>(typed.size()); ++i) {
        front_->wait({}, 10);
        ASSERT_EQ(ioctl(pty_.slave_fd(), FIONREAD, &waiting), 0);
    }
    ASSERT_EQ(waiting, static_cast<int>(typed.size()));
    front_->read_input(input_);
    int keys = 0;
    while (const auto k = input_.keys.pop()) {
        ASSERT_EQ(*k, pc_key::character('a')) << "after " << keys << " keys";
        ++keys;
    }
    EXPECT_GT(keys, 0);
    // The main loop has had its turn; the next read goes on where this one stopped.
    front_->read_input(input_);
    EXPECT_EQ(input_.keys.pop(), pc_key::extended_key(0x2D)) << "Alt+X across the two reads";
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(input_.keys.pop(), pc_key::character('b')) << i;
    EXPECT_TRUE(input_.keys.empty());
}

TEST_F(frontend_pty, notice_when_too_small_then_screen_after_resize) {
    con_.textmode(console::mode_80x50);
    con_.cprintf('X');
    EXPECT_NE(present().find("Terminal too small: 80x50 needed, have 100x30"), std::string::npos);
    pty_.resize(100, 50);
    // The test is not the terminal's controlling process, so the kernel does
    // not signal it; ncurses learns of the size through SIGWINCH.
    std::raise(SIGWINCH);
    // ncurses reports the new size with the input it reads; the next present
    // draws everything although the display has no new damage.
    std::string out;
    for (int i = 0; i < 200 && out.find('X') == std::string::npos; ++i) {
        front_->wait({}, 10);
        front_->read_input(input_);
        out += present();
    }
    EXPECT_NE(out.find('X'), std::string::npos) << "the screen is redrawn on resize";
    EXPECT_TRUE(input_.keys.empty());
}

TEST_F(frontend_pty, shutdown_twice_is_harmless) {
    present();
    front_->shutdown();
    front_->shutdown();
    con_.cprintf('Y');
    EXPECT_EQ(present(), "") << "nothing drawn after shutdown";
}

TEST(frontend_terminal, notices_a_hang_up) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::string error;
    auto front = terminal_frontend::open(terminal_options{slave, slave, "xterm-256color"}, error);
    ASSERT_NE(front, nullptr) << error;
    input_queue input;
    front->read_input(input);
    EXPECT_FALSE(front->lost());
    close(master);
    front->read_input(input);
    EXPECT_TRUE(front->lost());
    front->shutdown();
    close(slave);
}

TEST(frontend_headless, injected_keys_and_mouse_and_counted_presents) {
    headless_frontend front;
    text_screen screen;
    console con(screen);
    display_state display(con);
    front.set_mouse_available(true);
    front.inject(pc_key::extended_key(0x3B));
    front.inject(mouse_report{3, 4, mouse_button::left, 1, 0, true});
    front.inject(pc_key::character('a'));
    input_queue input;
    front.read_input(input);
    EXPECT_TRUE(input.mouse_available);
    EXPECT_EQ(input.keys.pop(), pc_key::extended_key(0x3B));
    EXPECT_EQ(input.keys.pop(), pc_key::character('a'));
    EXPECT_TRUE(input.keys.empty());
    EXPECT_EQ(input.mouse.col(), 3);
    EXPECT_EQ(input.mouse.buttons(), mouse_button::left);
    EXPECT_EQ(input.mouse.take_presses(mouse_button::left), 1);
    EXPECT_EQ(input.mouse.take_presses(mouse_button::left), 0);

    front.present(display);
    display.presented();
    EXPECT_EQ(front.rows_drawn(), 25u) << "the first present draws every row";
    con.gotoxy(1, 7);
    con.cprintf(7);
    con.cprintf('x');
    EXPECT_TRUE(display.changed());
    front.present(display);
    display.presented();
    EXPECT_FALSE(display.changed());
    EXPECT_EQ(front.presents(), 2u);
    EXPECT_EQ(front.bells(), 1u);
    EXPECT_EQ(front.rows_drawn(), 26u) << "then only the row that changed";
}

} // namespace
} // namespace mk
