// The desktop window's picture before scaling (text cells in bitmap glyphs
// and PC colours, blink, cursor, pointer, frame buffer pixels; only the
// damage painted), where it goes in a window of any size, and its keys:
// every key of the key table, Alt-F1 and Alt-F10, from SDL scan codes.
#include <gtest/gtest.h>

#include "keyboard/key_tables.hpp"
#include "platform/display_state.hpp"
#include "platform/frontend/pc_colours.hpp"
#include "platform/frontend/window/window_keys.hpp"
#include "platform/frontend/window/window_raster.hpp"
#include "platform/frontend/window/window_view.hpp"

namespace mk {
namespace {

// Checks the window front-end in three layers, none of which needs an open window. The raster
// tests write through a console into a text screen, let the raster paint the display state built
// on it, and count pixels per cell or compare the rectangles returned. The view tests are pure
// arithmetic from screen size and window size to the picture's place, and back from a window pixel
// to a screen pixel. The key tests feed scan codes with modifier masks to one function and typed
// characters to another, and compare the PC key codes that result.
constexpr std::uint32_t rgb(int pc_colour) {
    // The raster's pixels have 0xFF in the top byte, so the palette entry gets it too before the
    // two can be compared: yellow 0xFFFF55 becomes 0xFFFFFF55.
    return 0xFF000000u | pc_palette_rgb[static_cast<std::size_t>(pc_colour)];
}

// Each test gets a fresh screen, console, display state and raster; only the two fonts are shared
// by the suite. The display state keeps the damage between paints, so the order of writes and
// paint() calls within a test decides which rectangles come back.
class raster : public ::testing::Test {
  protected:
    // Runs once before the suite's first test. The fonts are kept only if both load; otherwise
    // both pointers stay null, which SetUp() turns into a skip instead of a failure.
    static void SetUpTestSuite() {
        std::string error;
        auto f25 = bitmap_font::load(
            std::string(bitmap_font::console_fonts_dir) + "/default8x16.psf.gz", error);
        auto f50 = bitmap_font::load(
            std::string(bitmap_font::console_fonts_dir) + "/default8x9.psf.gz", error);
        if (f25 && f50) {
            font_25_ = new bitmap_font(std::move(*f25));
            font_50_ = new bitmap_font(std::move(*f50));
        }
    }
    void SetUp() override {
        if (font_25_ == nullptr) GTEST_SKIP() << "console-data's fonts are not installed";
        // Made here and not as a plain member, because it needs the fonts and they may be missing.
        r_ = std::make_unique<window_raster>(*font_25_, *font_50_);
        con_.textmode(console::mode_80x25);
        // The attribute is set before clrscr(), which fills the screen with it: every test starts
        // on blanks in light grey on black.
        con_.textattr(0x07);
        con_.clrscr();
    }
    // Paints and then reports the picture as presented, so that the next call returns only what
    // changed in between. The first member of the phase is for blinking text, the second for the
    // cursor; true means lit. With everything set, the paint does not depend on earlier damage.
    std::vector<pixel_rect> paint(blink_phase phase = {}, bool everything = false) {
        auto rects = r_->paint(display_, phase, everything);
        display_.presented();
        return rects;
    }
    // Pixels of a cell in the foreground colour and in the background colour.
    std::pair<int, int> cell_colours(int col, int row, std::uint32_t fg, std::uint32_t bg) const {
        // A pixel of some third colour is counted in neither number, so a sum equal to
        // cell_pixels() proves that the cell holds only the two colours asked for. Columns and
        // rows count from 0 here, while gotoxy() counts from 1.
        int f = 0, b = 0;
        for (int y = 0; y < r_->cell_height(); ++y)
            for (int x = 0; x < r_->cell_width(); ++x) {
                const std::uint32_t p =
                    r_->pixel(col * r_->cell_width() + x, row * r_->cell_height() + y);
                f += p == fg;
                b += p == bg;
            }
        return {f, b};
    }
    int cell_pixels() const { return r_->cell_width() * r_->cell_height(); }

    static inline bitmap_font* font_25_ = nullptr;
    static inline bitmap_font* font_50_ = nullptr;
    std::unique_ptr<window_raster> r_;
    // The order of these three members matters: each is constructed from the one before it, and
    // members are initialised in the order they are declared.
    text_screen screen_;
    console con_{screen_};
    display_state display_{con_};
};

// In each mode the size is the cells times the cell size: 80 x 8 by 25 x 16 gives 640 x 400, 40
// cells of 16 give the same width, and 50 rows of 9 give 450 lines.
TEST_F(raster, text_modes_have_their_font_and_size) {
    const struct {
        const char* name;
        int mode;
        int width, height, cell_w, cell_h;
    } cases[] = {
        {"80 x 25 in 8 x 16", console::mode_80x25, 640, 400, 8, 16},
        {"40 x 25 at double width", console::mode_40x25, 640, 400, 16, 16},
        {"80 x 50 in 8 x 9", console::mode_80x50, 640, 450, 8, 9},
    };
    for (const auto& c : cases) {
        con_.textmode(c.mode);
        paint();
        EXPECT_EQ(r_->width(), c.width) << c.name;
        EXPECT_EQ(r_->height(), c.height) << c.name;
        EXPECT_EQ(r_->cell_width(), c.cell_w) << c.name;
        EXPECT_EQ(r_->cell_height(), c.cell_h) << c.name;
    }
}

TEST_F(raster, glyphs_in_their_cell_colours) {
    display_.set_cursor_visible(false);
    // The high digit of an attribute is the background, the low one the foreground: 0x1E is 14 on
    // 1, and 0x4F below is 15 on 4.
    con_.textattr(0x1E); // yellow on blue
    con_.cprintf(0xDB);  // full block
    con_.cprintf(' ');
    con_.cprintf('X');
    con_.textattr(0x4F); // white on red
    con_.cprintf(0xB1);  // half shade
    paint();
    EXPECT_EQ(cell_colours(0, 0, rgb(14), rgb(1)), std::make_pair(cell_pixels(), 0));
    EXPECT_EQ(cell_colours(1, 0, rgb(14), rgb(1)), std::make_pair(0, cell_pixels()));
    // The exact shape of a letter depends on the installed font, so only its bounds are checked:
    // some pixels lit, but fewer than are left in the background.
    const auto x = cell_colours(2, 0, rgb(14), rgb(1));
    EXPECT_EQ(x.first + x.second, cell_pixels()) << "only the two colours";
    EXPECT_GT(x.first, 10);
    EXPECT_GT(x.second, x.first);
    const auto shade = cell_colours(3, 0, rgb(15), rgb(4));
    EXPECT_EQ(shade.first + shade.second, cell_pixels());
    // In an 8 x 16 cell of 128 pixels this allows 64 lit pixels, give or take 16.
    EXPECT_NEAR(shade.first, cell_pixels() / 2, cell_pixels() / 8) << "half the pixels lit";
    // Attribute 0x07 clears: light grey on black.
    EXPECT_EQ(cell_colours(10, 10, rgb(7), rgb(0)), std::make_pair(0, cell_pixels()));
}

TEST_F(raster, blink_and_cursor_follow_their_phases_and_paint_only_their_cells) {
    // 0x9E is 0x1E with the top bit set, which makes the cell blink and leaves the background
    // blue.
    con_.textattr(0x9E); // blinking yellow on blue
    con_.cprintf(0xDB);
    // Column 10, row 5 counted from 1 is the cell (9, 4) checked below. It still has attribute
    // 0x07 from the clearing, so the cursor there is light grey and not yellow.
    con_.gotoxy(10, 5);
    paint({true, true}, true);
    EXPECT_EQ(cell_colours(0, 0, rgb(14), rgb(1)).first, cell_pixels());
    EXPECT_TRUE(r_->blinks());
    // The cursor: two lines near the bottom of its cell, in the foreground.
    const auto on = cell_colours(9, 4, rgb(7), rgb(0));
    EXPECT_EQ(on.first, 2 * r_->cell_width());

    // Only the text phase changes here, so the cursor's cell must stay out of the rectangles.
    auto rects = paint({false, true});
    EXPECT_EQ(cell_colours(0, 0, rgb(14), rgb(1)).second, cell_pixels()) << "blinked off";
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (pixel_rect{0, 0, 8, 16})) << "only the blinking cell";

    rects = paint({false, false});
    EXPECT_EQ(cell_colours(9, 4, rgb(7), rgb(0)).first, 0) << "cursor off";
    ASSERT_EQ(rects.size(), 1u);
    // Cell (9, 4) in pixels: 9 x 8 = 72 across and 4 x 16 = 64 down.
    EXPECT_EQ(rects[0], (pixel_rect{72, 64, 8, 16}));

    EXPECT_TRUE(paint({false, false}).empty()) << "nothing changed";
    display_.set_cursor_visible(false);
    // The cursor's phase is on again, so only the hidden state can keep the cursor away.
    paint({false, true});
    EXPECT_EQ(cell_colours(9, 4, rgb(7), rgb(0)).first, 0) << "a hidden cursor is never drawn";
}

TEST_F(raster, pointer_cell_in_swapped_colours_and_repainted_when_it_leaves) {
    display_.set_cursor_visible(false);
    con_.textattr(0x1E);
    con_.clrscr();
    paint();
    display_.show_pointer(true);
    display_.move_pointer(5, 5);
    paint();
    // The cell is blank, so it shows its background alone. Swapping 0x1E makes 14 the background,
    // and a background has only three bits: 14 & 7 = 6. That is why neither yellow nor blue is
    // found, and brown fills the cell.
    EXPECT_EQ(cell_colours(5, 5, rgb(14), rgb(1)), std::make_pair(0, 0));
    EXPECT_EQ(cell_colours(5, 5, rgb(1), rgb(14)).second, 0);
    EXPECT_EQ(cell_colours(5, 5, rgb(14), rgb(6)).second, cell_pixels())
        << "blue on yellow: background yellow's low bits, brown";
    display_.move_pointer(6, 5);
    const auto rects = paint();
    EXPECT_EQ(cell_colours(5, 5, rgb(14), rgb(1)).second, cell_pixels())
        << "the left cell restored";
    ASSERT_EQ(rects.size(), 1u);
    // The cell left and the cell entered are neighbours in one row, so they come back as one
    // rectangle: x = 5 x 8 = 40, y = 5 x 16 = 80, two cells wide.
    EXPECT_EQ(rects[0], (pixel_rect{40, 80, 16, 16}));
}

TEST_F(raster, frame_buffer_pixels_then_the_text_again_whole) {
    con_.textattr(0x1E);
    con_.cprintf(0xDB);
    paint();
    frame_buffer& fb = display_.frame();
    fb.resize(320, 200);
    // Frame buffer pixels are colour numbers; with the PC palette set, number 15 must come out as
    // rgb(15).
    fb.set_palette(pc_palette_rgb);
    fb.fill(0);
    for (int x = 0; x < 320; ++x)
        fb.set_pixel(x, x * 199 / 319, 15); // a line corner to corner
    // The buffer is sized and filled before it is shown, and the paint that follows takes the
    // raster's size from it.
    display_.show(shown_screen::graphics);
    auto rects = paint();
    EXPECT_EQ(r_->width(), 320);
    EXPECT_EQ(r_->height(), 200);
    EXPECT_EQ(r_->pixel(0, 0), rgb(15));
    EXPECT_EQ(r_->pixel(319, 199), rgb(15));
    EXPECT_EQ(r_->pixel(319, 0), rgb(0));
    EXPECT_FALSE(r_->blinks());
    // Well away from the line, which is at y = 7 when x = 12, so the pixel checked can only come
    // from this rectangle.
    fb.fill_rect({10, 20, 5, 5}, 4);
    rects = paint();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (pixel_rect{10, 20, 5, 5}));
    EXPECT_EQ(r_->pixel(12, 22), rgb(4));

    display_.show(shown_screen::text);
    rects = paint();
    EXPECT_EQ(r_->width(), 640);
    // No text cell changed meanwhile, but the graphics replaced the whole picture, so the damage
    // alone would not be enough: all 25 rows have to be painted again.
    EXPECT_EQ(rects.size(), 25u) << "every row painted";
    EXPECT_EQ(cell_colours(0, 0, rgb(14), rgb(1)).first, cell_pixels());
}

// A screen size, a window size and the place expected for the picture, in window pixels as x, y,
// width and height.
struct view_case {
    const char* name;
    int screen_w, screen_h, window_w, window_h;
    pixel_rect area;
};

// The picture is 4:3 whatever the screen's own shape, at the largest whole multiple of the
// screen's width that fits. In 1000 x 1000 a width of 1280 is too much, so it is 640 x 480 at
// (1000 - 640) / 2 = 180 and (1000 - 480) / 2 = 260. A window too small for one multiple shrinks
// it: 200 lines allow 200 x 4 / 3 = 266 across, and 266 x 3 / 4 = 199 down.
TEST(window_view, four_to_three_in_whole_widths_centred) {
    const view_case cases[] = {
        {"text at its size", 640, 400, 640, 480, {0, 0, 640, 480}},
        {"text twice", 640, 400, 1280, 960, {0, 0, 1280, 960}},
        {"wider window: centred across", 640, 400, 1600, 960, {160, 0, 1280, 960}},
        {"taller window: centred down", 640, 480, 700, 1000, {30, 260, 640, 480}},
        {"not a whole multiple: the next smaller", 640, 400, 1000, 1000, {180, 260, 640, 480}},
        {"200 lines", 320, 200, 1280, 960, {0, 0, 1280, 960}},
        {"tiny window shrinks", 640, 400, 320, 200, {27, 0, 266, 199}},
        {"one pixel", 640, 480, 1, 1, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        const window_view v(c.screen_w, c.screen_h, c.window_w, c.window_h);
        EXPECT_EQ(v.area(), c.area) << c.name;
    }
    // A window or a screen without any size gives an empty view.
    EXPECT_TRUE(window_view(640, 400, 0, 0).empty());
    EXPECT_TRUE(window_view(0, 0, 640, 480).empty());
}

// Compares the two directions of the mapping pixel by pixel. A rectangle too small would leave
// stale pixels in the window, and one too large fails as well, since both answers must be equal.
TEST(window_view, damage_covers_every_window_pixel_that_shows_it) {
    // 400 screen lines are spread over 480 window lines, so some lines show twice; that is where
    // rounding could make the two directions disagree.
    const window_view v(640, 400, 1000, 1000); // 640 x 480 at 180, 260
    const pixel_rect damage[] = {{0, 0, 8, 16}, {632, 384, 8, 16}, {100, 7, 1, 1}};
    for (const pixel_rect& d : damage) {
        const pixel_rect w = v.window_rect_of(d);
        for (int y = 0; y < v.area().h; ++y)
            for (int x = 0; x < v.area().w; ++x) {
                // screen_x() and screen_y() count from the picture's corner, while
                // window_rect_of() answers in window pixels; hence the 180 and 260 added below.
                const int sx = v.screen_x(x), sy = v.screen_y(y);
                const bool shows = sx >= d.x && sx < d.right() && sy >= d.y && sy < d.bottom();
                const bool in =
                    x + 180 >= w.x && x + 180 < w.right() && y + 260 >= w.y && y + 260 < w.bottom();
                ASSERT_EQ(shows, in) << "window pixel " << x << "," << y;
            }
    }
    int sx = 0, sy = 0;
    // The last pixel of the picture must give the last pixel of the screen, 639 and 399, not one
    // past it.
    EXPECT_TRUE(v.screen_pixel_at(180 + 639, 260 + 479, sx, sy));
    EXPECT_EQ(sx, 639);
    EXPECT_EQ(sy, 399);
    EXPECT_FALSE(v.screen_pixel_at(0, 0, sx, sy)) << "outside the picture";
    EXPECT_EQ(sx, 0) << "clamped onto the screen";
}

// ---- keys ----

SDL_Scancode f_key(int n) {
    // n counts from 0, so f_key(0) is F1. SDL numbers F1 to F12 in one run but F13 elsewhere, so n
    // must not go above 11.
    return static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + n);
}

// The scan code of each of the key table's keys, in key-number order.
const SDL_Scancode table_keys[key_count] = {
    f_key(0),
    f_key(1),
    f_key(2),
    f_key(3),
    f_key(4),
    f_key(5),
    f_key(6),
    f_key(7),
    f_key(8),
    f_key(9),
    f_key(10),
    f_key(11),
    SDL_SCANCODE_PAUSE,
    SDL_SCANCODE_INSERT,
    SDL_SCANCODE_HOME,
    SDL_SCANCODE_PAGEUP,
    SDL_SCANCODE_PAGEDOWN,
    SDL_SCANCODE_END,
    SDL_SCANCODE_DELETE,
    SDL_SCANCODE_BACKSPACE,
    SDL_SCANCODE_UP,
    SDL_SCANCODE_DOWN,
    SDL_SCANCODE_LEFT,
    SDL_SCANCODE_RIGHT,
    SDL_SCANCODE_TAB,
};

// The expected codes come from the key table itself: a character code wins over a scan code, and a
// key with neither in some state must act as it does without modifiers. table_keys has to stay in
// key-number order, because the same index is used for both matrices and for the names.
TEST(window_keys, every_key_of_the_key_table_in_every_state) {
    const std::uint16_t state_mods[key_states] = {KMOD_NONE, KMOD_LSHIFT, KMOD_LCTRL};
    const char* state_names[key_states] = {"plain", "Shift", "Ctrl"};
    for (int key = 0; key < key_count; ++key)
        for (int state = 0; state < key_states; ++state) {
            const auto got = window_keys::key_down(table_keys[key], state_mods[state]);
            const std::uint8_t ascii = ascii_code_matrix[key][state];
            const std::uint8_t scan = scan_code_matrix[key][state];
            const std::string name =
                std::string(keystrs[static_cast<std::size_t>(key)]) + " " + state_names[state];
            if (ascii != no_code) {
                // Shift+BackSpace is listed as 0, which a PC never delivers: it gives 8.
                const std::uint8_t want = ascii == 0 ? 8 : ascii;
                EXPECT_EQ(got, pc_key::character(want)) << name;
            } else if (scan != no_code) {
                EXPECT_EQ(got, pc_key::extended_key(scan)) << name;
            } else if (key != 12) { // Break never arrives; the rest give their plain code
                // Checked first, because two missing results would compare equal below and hide a
                // key that gives nothing.
                ASSERT_TRUE(got.has_value()) << name;
                EXPECT_EQ(got, window_keys::key_down(table_keys[key], KMOD_NONE)) << name;
            }
        }
}

// An expected value of std::nullopt means that key_down() gives no code for the press.
struct key_case {
    const char* name;
    SDL_Scancode scancode;
    std::uint16_t mods;
    std::optional<pc_key> expected;
};

TEST(window_keys, menu_keys_alt_and_ctrl_forms) {
    // Ctrl with a character key keeps its low five bits: C is 0x43 and gives 3, ] is 0x5D and
    // gives 29. Right Alt counts as Alt for the function keys but not for Q, where it is AltGr and
    // belongs to typed text.
    const key_case cases[] = {
        {"Alt-F1, help", SDL_SCANCODE_F1, KMOD_LALT, pc_key::extended_key(0x68)},
        {"Alt-F10, menu", SDL_SCANCODE_F10, KMOD_LALT, pc_key::extended_key(0x71)},
        {"right Alt-F10 too", SDL_SCANCODE_F10, KMOD_RALT, pc_key::extended_key(0x71)},
        {"Alt-X", SDL_SCANCODE_X, KMOD_LALT, pc_key::extended_key(0x2D)},
        {"Alt-1", SDL_SCANCODE_1, KMOD_LALT, pc_key::extended_key(0x78)},
        {"AltGr-Q types text", SDL_SCANCODE_Q, KMOD_RALT, std::nullopt},
        {"Ctrl-C", SDL_SCANCODE_C, KMOD_LCTRL, pc_key::character(3)},
        {"Ctrl-]", SDL_SCANCODE_RIGHTBRACKET, KMOD_RCTRL, pc_key::character(29)},
        {"Enter", SDL_SCANCODE_RETURN, KMOD_NONE, pc_key::character(13)},
        {"keypad Enter", SDL_SCANCODE_KP_ENTER, KMOD_NONE, pc_key::character(13)},
        {"Ctrl-Enter", SDL_SCANCODE_RETURN, KMOD_LCTRL, pc_key::character(10)},
        {"Esc", SDL_SCANCODE_ESCAPE, KMOD_NONE, pc_key::character(27)},
        {"Alt-Tab", SDL_SCANCODE_TAB, KMOD_LALT, pc_key::extended_key(0xA5)},
        {"Alt-BackSpace", SDL_SCANCODE_BACKSPACE, KMOD_LALT, pc_key::extended_key(0x0E)},
        {"Alt-Up", SDL_SCANCODE_UP, KMOD_LALT, pc_key::extended_key(0x98)},
        {"a types text", SDL_SCANCODE_A, KMOD_NONE, std::nullopt},
        {"Shift-a types text", SDL_SCANCODE_A, KMOD_LSHIFT, std::nullopt},
        {"a modifier alone", SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(window_keys::key_down(c.scancode, c.mods), c.expected) << c.name;
    // Either Alt key and either Enter key will do, but Enter without Alt must stay an ordinary
    // key.
    EXPECT_TRUE(window_keys::is_full_screen_key(SDL_SCANCODE_RETURN, KMOD_LALT));
    EXPECT_TRUE(window_keys::is_full_screen_key(SDL_SCANCODE_KP_ENTER, KMOD_RALT));
    EXPECT_FALSE(window_keys::is_full_screen_key(SDL_SCANCODE_RETURN, KMOD_NONE));
    EXPECT_FALSE(window_keys::is_full_screen_key(SDL_SCANCODE_F11, KMOD_NONE));
}

// The keypad is a PC's: with NumLock off its keys are the editing keys,
// with the codes of the grey keys in each state; Shift turns NumLock round;
// with NumLock on the digits come as text.
TEST(window_keys, keypad_editing_keys_as_numlock_and_shift_say) {
    // Pairs each keypad key with the grey key whose codes it must give while it is an editing key.
    const struct {
        const char* name;
        SDL_Scancode keypad, grey;
    } keys[] = {
        {"7 Home", SDL_SCANCODE_KP_7, SDL_SCANCODE_HOME},
        {"8 Up", SDL_SCANCODE_KP_8, SDL_SCANCODE_UP},
        {"9 PgUp", SDL_SCANCODE_KP_9, SDL_SCANCODE_PAGEUP},
        {"4 Left", SDL_SCANCODE_KP_4, SDL_SCANCODE_LEFT},
        {"6 Right", SDL_SCANCODE_KP_6, SDL_SCANCODE_RIGHT},
        {"1 End", SDL_SCANCODE_KP_1, SDL_SCANCODE_END},
        {"2 Down", SDL_SCANCODE_KP_2, SDL_SCANCODE_DOWN},
        {"3 PgDn", SDL_SCANCODE_KP_3, SDL_SCANCODE_PAGEDOWN},
        {"0 Insert", SDL_SCANCODE_KP_0, SDL_SCANCODE_INSERT},
        {". Delete", SDL_SCANCODE_KP_PERIOD, SDL_SCANCODE_DELETE},
    };
    // Without Ctrl, the keypad edits when exactly one of "NumLock off" and "Shift held" is true.
    // With Ctrl it edits whatever NumLock says.
    const struct {
        const char* name;
        std::uint16_t mods;
        bool editing;
    } states[] = {
        {"NumLock off", KMOD_NONE, true},
        {"NumLock off, Ctrl", KMOD_LCTRL, true},
        {"NumLock on, Shift", KMOD_NUM | KMOD_LSHIFT, true},
        {"NumLock on, Ctrl", KMOD_NUM | KMOD_RCTRL, true},
        {"NumLock on: a digit", KMOD_NUM, false},
        {"NumLock off, Shift: a digit", KMOD_LSHIFT, false},
    };
    for (const auto& k : keys)
        for (const auto& s : states) {
            SCOPED_TRACE(std::string("keypad ") + k.name + ", " + s.name);
            const auto got = window_keys::key_down(k.keypad, s.mods);
            if (!s.editing) {
                EXPECT_EQ(got, std::nullopt);
                continue;
            }
            ASSERT_TRUE(got.has_value());
            // Only Ctrl is passed on to the grey key. Shift has already been used up in turning
            // NumLock round, so the keypad key must give the plain code and not the shifted one.
            const std::uint16_t ctrl = s.mods & KMOD_CTRL;
            EXPECT_EQ(got, window_keys::key_down(k.grey, ctrl));
        }
    // The 5 has no editing key on it, so it gives nothing even with NumLock off.
    EXPECT_EQ(window_keys::key_down(SDL_SCANCODE_KP_5, KMOD_NONE), std::nullopt);
}

// The plain space is left to the typed text, so only the press with Ctrl gives a code here.
TEST(window_keys, ctrl_space_is_the_space) {
    EXPECT_EQ(window_keys::key_down(SDL_SCANCODE_SPACE, KMOD_LCTRL), pc_key::character(' '));
    EXPECT_EQ(window_keys::key_down(SDL_SCANCODE_SPACE, KMOD_NONE), std::nullopt) << "as text";
}

// Takes a Unicode character and gives its CP437 code: ASCII stays as it is, U+00E9 becomes 0x82. A
// character without a CP437 code gives nothing instead of a substitute. The carriage return is
// refused because key_down() already gives 13 for Enter.
TEST(window_keys, typed_text_in_cp437) {
    EXPECT_EQ(window_keys::typed(U'a'), pc_key::character('a'));
    EXPECT_EQ(window_keys::typed(U'~'), pc_key::character('~'));
    EXPECT_EQ(window_keys::typed(U'\u00E9'), pc_key::character(0x82)); // é
    EXPECT_EQ(window_keys::typed(U'\u00A3'), pc_key::character(0x9C)); // £
    EXPECT_EQ(window_keys::typed(U'\u20AC'), std::nullopt) << "the euro sign is not in CP437";
    EXPECT_EQ(window_keys::typed(U'\r'), std::nullopt) << "control keys come as key presses";
}

} // namespace
} // namespace mk
