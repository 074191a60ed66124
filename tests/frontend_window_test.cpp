// The desktop window on a private X server (Xvfb): what it shows, read back
// through SDL from the window's surface (text cells in their PC colours,
// a picture from the frame buffer, the text again after it, scaling when
// resized, a tiny window, a huge one kept to the desktop's size), the keys,
// typed text and mouse it turns into PC input, its idle wait, and a closed
// or destroyed window ending the program (without Xlib ending it first).
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

#include "fakes/fake_clock.hpp"
#include "platform/display_state.hpp"
#include "platform/frontend/pc_colours.hpp"
#include "platform/frontend/window/window_frontend.hpp"
#include "xvfb_support.hpp"

namespace mk {
namespace {

class frontend_window : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { x_ = new test::xvfb_server(); }
    static void TearDownTestSuite() {
        delete x_;
        x_ = nullptr;
    }
    void SetUp() override {
        if (!x_->available()) GTEST_SKIP() << x_->why_not();
        ::setenv("DISPLAY", x_->display().c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        window_options o;
        o.title = title;
        o.clock = &clock_;
        std::string error;
        front_ = window_frontend::open(o, error);
        ASSERT_NE(front_, nullptr) << error;
        con_.textmode(console::mode_80x25);
        display_.set_cursor_visible(false);
    }
    void TearDown() override {
        if (front_) front_->shutdown();
    }
    // Reads events and presents what changed, as the pump does.
    void pump() {
        front_->read_input(input_);
        if (display_.changed() || front_->redraw_pending()) {
            front_->present(display_);
            display_.presented();
        }
    }
    test::rgb_image shot() {
        pump();
        test::rgb_image img;
        img.pixels = front_->snapshot(img.width, img.height);
        return img;
    }
    // Pushes an event as the window system would deliver it.
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    static void push_key(SDL_Scancode s, std::uint16_t mods) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = s;
        e.key.keysym.mod = mods;
        e.key.state = SDL_PRESSED;
        push(e);
    }
    static void push_text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
        push(e);
    }

    static constexpr const char* title = "frontend-window-test";
    static inline test::xvfb_server* x_ = nullptr;
    manual_clock clock_;
    text_screen screen_;
    console con_{screen_};
    display_state display_{con_};
    input_queue input_;
    std::unique_ptr<window_frontend> front_;
};

// A 640 x 480 window shows 640 x 400 text as 640 x 480: cell (c, r) covers
// x from 8c, y from 19.2r.
int cell_x(int col) {
    return col * 8;
}
int cell_y(int row) {
    return row * 192 / 10;
}

TEST_F(frontend_window, text_cells_in_their_pc_colours) {
    con_.textattr(0x1E); // yellow on blue
    con_.cprintf(0xDB);
    con_.cprintf(' ');
    con_.cprintf('H');
    con_.textattr(0x4F);
    con_.cprintf(' ');
    const test::rgb_image img = shot();
    ASSERT_EQ(img.width, 640);
    ASSERT_EQ(img.height, 480);
    const struct {
        const char* name;
        int x, y;
        std::uint32_t rgb;
    } cases[] = {
        {"full block in yellow", 4, 9, pc_palette_rgb[14]},
        {"space in blue", cell_x(1) + 4, 9, pc_palette_rgb[1]},
        {"H's left stem in yellow", cell_x(2) + 1, 8, pc_palette_rgb[14]},
        {"H's middle gap in blue", cell_x(2) + 3, 4, pc_palette_rgb[1]},
        {"red background", cell_x(3) + 4, 9, pc_palette_rgb[4]},
        {"the rest light grey on black", 320, 240, pc_palette_rgb[0]},
    };
    for (const auto& c : cases)
        EXPECT_EQ(img.at(c.x, c.y), c.rgb) << c.name;
}

TEST_F(frontend_window, picture_then_the_text_screen_back) {
    con_.textattr(0x1E);
    con_.cprintf(0xDB);
    shot();
    frame_buffer& fb = display_.frame();
    fb.resize(640, 480);
    fb.set_palette(pc_palette_rgb);
    fb.fill(0);
    for (int x = 100; x < 540; ++x)
        fb.set_pixel(x, 240, 12); // a light red line across the middle
    for (int y = 50; y < 430; ++y)
        fb.set_pixel(320, y, 10); // and a light green one down it
    display_.show(shown_screen::graphics);
    test::rgb_image img = shot();
    EXPECT_EQ(img.at(100, 240), pc_palette_rgb[12]);
    EXPECT_EQ(img.at(539, 240), pc_palette_rgb[12]);
    EXPECT_EQ(img.at(99, 240), pc_palette_rgb[0]);
    EXPECT_EQ(img.at(320, 50), pc_palette_rgb[10]);
    EXPECT_EQ(img.at(320, 241), pc_palette_rgb[10]);
    EXPECT_EQ(img.at(4, 9), pc_palette_rgb[0]) << "no text over the picture";

    fb.fill_rect({0, 0, 10, 10}, 14);
    img = shot();
    EXPECT_EQ(img.at(5, 5), pc_palette_rgb[14]) << "damage drawn";

    display_.show(shown_screen::text);
    img = shot();
    EXPECT_EQ(img.at(4, 9), pc_palette_rgb[14]) << "the text is back";
    EXPECT_EQ(img.at(100, 240), pc_palette_rgb[0]) << "the picture is gone";
}

TEST_F(frontend_window, a_200_line_mode_fills_the_window_in_whole_pixels) {
    frame_buffer& fb = display_.frame();
    fb.resize(320, 200);
    fb.set_palette(pc_palette_rgb);
    fb.fill(1);
    fb.set_pixel(0, 0, 15);
    display_.show(shown_screen::graphics);
    const test::rgb_image img = shot();
    // 320 x 200 shown as 640 x 480: each pixel two wide and 2.4 high.
    EXPECT_EQ(img.at(0, 0), pc_palette_rgb[15]);
    EXPECT_EQ(img.at(1, 1), pc_palette_rgb[15]);
    EXPECT_EQ(img.at(2, 0), pc_palette_rgb[1]);
    EXPECT_EQ(img.at(0, 3), pc_palette_rgb[1]);
    EXPECT_EQ(img.at(639, 479), pc_palette_rgb[1]);
}

TEST_F(frontend_window, resized_window_keeps_the_shape_centred_with_black_around) {
    con_.textattr(0x1F);
    con_.clrscr();
    shot();
    SDL_Window* w = SDL_GetKeyboardFocus();
    if (w == nullptr) w = SDL_GetWindowFromID(1);
    ASSERT_NE(w, nullptr);
    const struct {
        const char* name;
        int w, h;
        pixel_rect area;
    } cases[] = {
        {"twice", 1280, 960, {0, 0, 1280, 960}},
        {"wide", 1000, 500, {180, 10, 640, 480}},
        {"tiny", 40, 30, {0, 0, 40, 30}},
        {"one pixel", 1, 1, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SDL_SetWindowSize(w, c.w, c.h);
        test::rgb_image img;
        // The window system resizes in its own time; wait for the new size.
        for (int i = 0; i < 200 && (img.width != c.w || img.height != c.h); ++i) {
            front_->wait({}, 20);
            img = shot();
        }
        ASSERT_EQ(img.width, c.w) << c.name;
        ASSERT_EQ(img.height, c.h) << c.name;
        EXPECT_EQ(front_->view().area(), c.area) << c.name;
        EXPECT_EQ(img.at(c.area.x + c.area.w / 2, c.area.y + c.area.h / 2), pc_palette_rgb[1])
            << c.name;
        if (c.area.x > 0) {
            EXPECT_EQ(img.at(c.area.x - 1, c.h / 2), 0u) << c.name << ": black beside";
        }
    }
}

TEST_F(frontend_window, blinking_text_and_cursor_turn_with_the_clock) {
    con_.textattr(0x9E);
    con_.cprintf(0xDB);
    display_.set_cursor_visible(true);
    con_.gotoxy(5, 3);
    // To the start of a period with both phases on.
    const std::uint64_t period = 2 * window_frontend::blink_text_ms;
    clock_.advance(period - clock_.now_ms() % period);
    test::rgb_image img = shot();
    EXPECT_EQ(img.at(4, 9), pc_palette_rgb[14]) << "blink on";
    const int cursor_y = (2 * 16 + 13) * 12 / 10 + 1; // lines 13 and 14 of row 2, scaled by 1.2
    EXPECT_EQ(img.at(cell_x(4) + 3, cursor_y), pc_palette_rgb[7]) << "cursor on";
    EXPECT_FALSE(front_->redraw_pending());
    clock_.advance(window_frontend::blink_cursor_ms);
    EXPECT_TRUE(front_->redraw_pending());
    img = shot();
    EXPECT_EQ(img.at(cell_x(4) + 3, cursor_y), pc_palette_rgb[0]) << "cursor off";
    clock_.advance(window_frontend::blink_text_ms - window_frontend::blink_cursor_ms);
    img = shot();
    EXPECT_EQ(img.at(4, 9), pc_palette_rgb[1]) << "blink off";
}

TEST_F(frontend_window, keys_text_and_the_full_screen_key) {
    push_key(SDL_SCANCODE_F10, KMOD_LALT);
    push_key(SDL_SCANCODE_F1, KMOD_LALT);
    push_key(SDL_SCANCODE_UP, KMOD_LCTRL);
    push_key(SDL_SCANCODE_A, KMOD_NONE);
    push_text("a");
    push_key(SDL_SCANCODE_A, KMOD_LALT);
    push_text("a"); // what X may send along with Alt+A: dropped
    push_key(SDL_SCANCODE_E, KMOD_NONE);
    push_text("\xC3\xA9"); // é
    push_key(SDL_SCANCODE_RETURN, KMOD_LALT);
    push_key(SDL_SCANCODE_RETURN, KMOD_NONE);
    front_->read_input(input_);
    const pc_key expected[] = {
        pc_key::extended_key(0x71), pc_key::extended_key(0x68), pc_key::extended_key(0x8D),
        pc_key::character('a'),     pc_key::extended_key(0x1E), pc_key::character(0x82),
        pc_key::character(13),
    };
    for (const pc_key& k : expected)
        EXPECT_EQ(input_.keys.pop(), k);
    EXPECT_TRUE(input_.keys.empty()) << "Alt+Enter is the window's own";
    EXPECT_TRUE(front_->full_screen());
}

TEST_F(frontend_window, mouse_as_text_cells_and_buttons) {
    shot();
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = cell_x(10) + 3;
    e.button.y = cell_y(5) + 10;
    push(e);
    front_->read_input(input_);
    EXPECT_TRUE(input_.mouse_available);
    EXPECT_EQ(input_.mouse.col(), 10);
    EXPECT_EQ(input_.mouse.row(), 5);
    EXPECT_EQ(input_.mouse.buttons(), mouse_button::left);
    EXPECT_EQ(input_.mouse.take_presses(mouse_button::left), 1);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    e.button.x = 639;
    e.button.y = 479;
    push(e);
    front_->read_input(input_);
    EXPECT_EQ(input_.mouse.col(), 79);
    EXPECT_EQ(input_.mouse.row(), 24);
    EXPECT_EQ(input_.mouse.buttons(), 0);
    EXPECT_EQ(input_.mouse.take_presses(mouse_button::left), 0);
}

TEST_F(frontend_window, wait_wakes_on_events_and_descriptors_at_once) {
    shot();
    const auto start = std::chrono::steady_clock::now();
    push_key(SDL_SCANCODE_B, KMOD_LCTRL);
    front_->wait({}, 30000);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    front_->read_input(input_);
    const int watched[] = {fds[0]};
    front_->wait(watched, 30000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(input_.keys.pop(), pc_key::character(2));
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(frontend_window, copied_text_reaches_the_desktop_clipboard) {
    const std::uint8_t text[] = {'H', 'i', 0x01, 0x0D, 0x0A, 'x', 0x0D, 0x0A, 0};
    front_->copy_to_desktop(text);
    char* got = SDL_GetClipboardText();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), "Hi\u263A\nx\n");
    SDL_free(got);
}

TEST_F(frontend_window, closing_the_window_is_a_lost_display) {
    shot();
    EXPECT_FALSE(front_->lost());
    SDL_Event e{};
    e.type = SDL_QUIT;
    push(e);
    front_->read_input(input_);
    EXPECT_TRUE(front_->lost());
    EXPECT_EQ(front_->lost_reason(), "the window was closed");
    front_->wait({}, 10); // harmless once lost
}

// Another program gives the window a size far beyond the desktop (no window
// manager keeps to the size hints): the window is set back to the desktop's
// size, without a surface as large as the size given (32000 x 32000 x 4
// bytes overflows SDL's int count; 5000 x 5000 would take 100 MB), and the
// picture is drawn again in it.
TEST_F(frontend_window, a_huge_window_is_set_back_to_the_desktops_size) {
    if (!test::xvfb_server::have_client("xdotool")) GTEST_SKIP() << "no xdotool";
    con_.textattr(0x1F);
    con_.clrscr();
    shot();
    const std::string id = x_->window_id(title);
    ASSERT_FALSE(id.empty());
    int max_w = 0, max_h = 0;
    front_->largest_surface(max_w, max_h);
    EXPECT_EQ(max_w, 1280); // the Xvfb screen
    EXPECT_EQ(max_h, 1024);
    const struct {
        const char* name;
        int w, h;
    } cases[] = {{"beyond an int's count", 32000, 32000},
                 {"beyond the desktop", 5000, 5000},
                 {"too wide only", 32000, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(x_->run_client("xdotool windowsize " + id + " " + std::to_string(c.w) + " " +
                                   std::to_string(c.h)));
        const int want_h = std::min(c.h, max_h);
        test::rgb_image img;
        const auto centre = [&] {
            const pixel_rect a = front_->view().area();
            return img.at(a.x + a.w / 2, a.y + a.h / 2);
        };
        for (int i = 0; i < 200 && (img.width != max_w || img.height != want_h ||
                                    centre() != pc_palette_rgb[1]);
             ++i) {
            front_->wait({}, 20);
            img = shot();
        }
        ASSERT_EQ(img.width, max_w);
        ASSERT_EQ(img.height, want_h);
        const pixel_rect area = front_->view().area();
        EXPECT_FALSE(area.empty());
        EXPECT_LE(area.right(), max_w);
        EXPECT_LE(area.bottom(), want_h);
        EXPECT_EQ(img.at(area.x + area.w / 2, area.y + area.h / 2), pc_palette_rgb[1]);
        EXPECT_FALSE(front_->lost());
    }
}

// Another program destroys the window (xdotool windowclose): no X error
// ends the process; the window is lost, says so, and shuts down quietly.
TEST_F(frontend_window, a_window_destroyed_from_outside_is_a_lost_display) {
    if (!test::xvfb_server::have_client("xdotool")) GTEST_SKIP() << "no xdotool";
    shot();
    const std::string id = x_->window_id(title);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(x_->run_client("xdotool windowclose " + id));
    for (int i = 0; i < 200 && !front_->lost(); ++i) {
        front_->wait({}, 20);
        shot(); // presents too: drawing into the window that is gone
    }
    ASSERT_TRUE(front_->lost());
    EXPECT_EQ(front_->lost_reason(), "the window was destroyed by another program");
    front_->wait({}, 10); // harmless once lost
    // Destroys the window once more: the server's error is taken quietly.
    front_->shutdown();
    EXPECT_TRUE(front_->lost());
}

// A desktop smaller than the window's first size (a small panel's 320 x
// 200, with no window manager to move windows): the window opens wholly on
// it, not set back to its size where it was placed for the larger one.
TEST(frontend_window_open, on_a_small_desktop_the_window_is_wholly_on_it) {
    if (!test::xvfb_server::have_client("xwininfo")) GTEST_SKIP() << "needs xwininfo (x11-utils)";
    test::xvfb_server small("320x200x24");
    if (!small.available()) GTEST_SKIP() << small.why_not();
    const char* saved = std::getenv("DISPLAY");
    const std::string keep = saved != nullptr ? saved : "";
    ::setenv("DISPLAY", small.display().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    window_options o;
    o.title = "frontend-window-small";
    std::string error;
    auto front = window_frontend::open(o, error);
    ASSERT_NE(front, nullptr) << error;
    text_screen screen;
    console con{screen};
    con.textmode(console::mode_80x25);
    display_state display{con};
    input_queue input;
    front->read_input(input);
    front->present(display);
    // Where the X server has the window: "Absolute upper-left X:  -160" ...
    const auto info = small.run_client("xwininfo -name " + o.title);
    ASSERT_TRUE(info.has_value());
    const auto field = [&](const std::string& name) {
        const std::size_t at = info->find(name);
        return at == std::string::npos ? -99999 : std::atoi(info->c_str() + at + name.size());
    };
    const int x = field("Absolute upper-left X:"), y = field("Absolute upper-left Y:");
    const int w = field("Width:"), h = field("Height:");
    EXPECT_GE(x, 0) << *info;
    EXPECT_GE(y, 0) << *info;
    EXPECT_LE(x + w, 320) << *info;
    EXPECT_LE(y + h, 200) << *info;
    EXPECT_GT(w, 0) << *info;
    front->shutdown();
    if (saved != nullptr)
        ::setenv("DISPLAY", keep.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

TEST(frontend_window_open, fails_in_one_line_without_a_display_or_fonts) {
    const char* saved = std::getenv("DISPLAY");
    const std::string keep = saved != nullptr ? saved : "";
    ::setenv("DISPLAY", ":9999", 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    std::string error;
    EXPECT_EQ(window_frontend::open(window_options{}, error), nullptr);
    EXPECT_NE(error.find("cannot open a window"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    window_options no_fonts;
    no_fonts.font_dir = "/nonexistent";
    error.clear();
    EXPECT_EQ(window_frontend::open(no_fonts, error), nullptr);
    EXPECT_NE(error.find("console-data"), std::string::npos) << error;
    if (saved != nullptr)
        ::setenv("DISPLAY", keep.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

// With no desktop named, SDL's offscreen driver is not taken behind the
// user's back (the program would run with a window nobody sees); it is
// where SDL_VIDEODRIVER names it.
TEST(frontend_window_open, offscreen_only_when_sdl_videodriver_names_it) {
    struct saved_env {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<saved_env> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v != nullptr ? std::optional<std::string>(v) : std::nullopt});
        ::unsetenv(name);
    }
    std::string error;
    EXPECT_EQ(window_frontend::open(window_options{}, error), nullptr);
    EXPECT_EQ(error, "cannot open a window: no desktop display (DISPLAY and WAYLAND_DISPLAY are "
                     "not set)");
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    error.clear();
    auto offscreen = window_frontend::open(window_options{}, error);
    EXPECT_NE(offscreen, nullptr) << error;
    offscreen.reset();
    for (const auto& e : saved) {
        if (e.value)
            ::setenv(e.name, e.value->c_str(), 1);
        else
            ::unsetenv(e.name);
    }
}

} // namespace
} // namespace mk
