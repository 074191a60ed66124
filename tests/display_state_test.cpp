// Damage as the display records it: text rows, frame rectangles (merged,
// clipped, bounded), the cursor, bell, pointer and screen choice; the
// half-block layout's damage mapping; the terminal mouse decoder.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "platform/display_state.hpp"
#include "platform/frontend/terminal/picture_layout.hpp"
#include "platform/frontend/terminal/terminal_mouse.hpp"

namespace mk {
namespace {

// The tests write through the console or the frame buffer and then ask which rows, rectangles or
// flags were marked as changed. A call to presented() or clear_damage() ends one round and starts
// the next from nothing, so it must come before the action under test. The picture layout tests
// then take a damaged rectangle of pixels to the terminal cells that show it. The last tests feed
// terminal mouse events to a decoder that remembers the held buttons from one event to the next.
TEST(text_damage, rows_written_are_damaged_and_cleared_on_present) {
    text_screen screen;
    console con(screen);
    display_state d(con);
    EXPECT_TRUE(screen.geometry_changed());
    d.presented();
    EXPECT_FALSE(d.changed());
    con.gotoxy(5, 3);
    con.cprintf('a');
    // Bit 0 is the top row, so a character written on row 3 sets bit 2.
    EXPECT_EQ(screen.dirty_rows(), std::uint64_t{1} << 2);
    d.presented();
    // A scroll of a full-width window moves every row of the window.
    con.window(1, 10, 80, 20);
    d.presented();
    con.gotoxy(1, 11);
    con.cprintf('\n');
    std::uint64_t rows = 0;
    for (int r = 9; r < 20; ++r)
        rows |= std::uint64_t{1} << r;
    EXPECT_EQ(screen.dirty_rows(), rows);
    d.presented();
    con.textmode(console::mode_80x50);
    EXPECT_TRUE(screen.geometry_changed());
    // Fifty rows still fit in the 64-bit mask. The constant must be 64 bits wide too, as a shift
    // by 50 would overflow an int.
    EXPECT_EQ(screen.dirty_rows(), (std::uint64_t{1} << 50) - 1);
}

TEST(text_damage, whole_screen_scrolls_turn_the_ring_and_keep_the_rows_in_order) {
    text_screen screen;
    console con(screen);
    display_state d(con);
    // Each line its number; 60 lines scroll the 25-row screen 35 times.
    for (int n = 0; n < 60; ++n) {
        // The span points into a temporary string, which lives until the end of the whole cputs
        // call. The text must not be kept beyond it.
        con.cputs(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(std::to_string(n).c_str()),
            std::to_string(n).size()));
        // The last line has no line end, as it would scroll the screen a 36th time and leave the
        // bottom row empty.
        if (n < 59)
            con.cputs(
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("\r\n"), 2));
    }
    for (int r = 0; r < 25; ++r) {
        // With 35 lines gone, the top row shows 35 and the bottom row 59.
        const std::string want = std::to_string(35 + r);
        std::string got;
        for (int c = 0; c < static_cast<int>(want.size()); ++c)
            got += static_cast<char>(screen.at(c, r).ch);
        EXPECT_EQ(got, want) << "row " << r;
        // Column 5 lies beyond the two digits. It catches a row that comes round again in the ring
        // with old text still in it.
        EXPECT_EQ(screen.at(5, r).ch, ' ') << "row " << r;
    }
    EXPECT_EQ(screen.dirty_rows(), (std::uint64_t{1} << 25) - 1) << "a scroll damages every row";
    // A window that is not the whole screen still moves its own rows only.
    con.window(1, 1, 40, 25);
    d.presented();
    con.gotoxy(1, 25);
    con.cprintf('\n');
    // Row 2 held 36, so its two digits are now expected in the top row.
    EXPECT_EQ(screen.at(0, 0).ch, '3') << "row 1 took row 2's left half";
    EXPECT_EQ(screen.at(1, 0).ch, '6');
}

TEST(display_damage, cursor_bell_pointer_and_screen_choice_are_changes) {
    text_screen screen;
    console con(screen);
    display_state d(con);
    d.presented();
    con.gotoxy(3, 3);
    EXPECT_TRUE(d.cursor_changed());
    d.presented();
    // Character 7 sounds the bell and puts nothing on the screen, so it must leave the text
    // undamaged.
    con.cprintf(7);
    EXPECT_TRUE(d.bell_pending());
    EXPECT_FALSE(d.text_damaged());
    d.presented();
    d.show_pointer(true);
    EXPECT_FALSE(d.pointer_changed()) << "shown, but on no known cell: nothing to draw";
    d.move_pointer(0, 0);
    EXPECT_TRUE(d.pointer_changed());
    d.presented();
    d.move_pointer(4, 4);
    // The pointer has moved to 4,4, but the presented one still gives the cell it was last drawn
    // on, which is the cell a front end has to restore.
    EXPECT_EQ(d.presented_pointer().col, 0);
    d.presented();
    d.show(shown_screen::graphics);
    EXPECT_TRUE(d.shown_changed());
    d.presented();
    d.set_cursor_visible(false);
    EXPECT_TRUE(d.changed());
    d.presented();
    EXPECT_FALSE(d.changed());
}

TEST(frame_damage, rectangles_merge_clip_and_stay_bounded) {
    frame_buffer fb;
    fb.resize(640, 480);
    EXPECT_TRUE(fb.geometry_changed());
    ASSERT_EQ(fb.damage().size(), 1u);
    EXPECT_EQ(fb.damage()[0], (pixel_rect{0, 0, 640, 480}));
    fb.clear_damage();

    fb.fill_rect({10, 10, 10, 10}, 3);
    fb.set_pixel(20, 15, 4); // touches the rectangle: merged
    ASSERT_EQ(fb.damage().size(), 1u);
    // The rectangle covers columns 10 to 19 and the pixel is at 20, just past its edge. The union
    // is 11 wide and still 10 high.
    EXPECT_EQ(fb.damage()[0], (pixel_rect{10, 10, 11, 10}));
    fb.set_pixel(300, 300, 1); // far away: a rectangle of its own
    EXPECT_EQ(fb.damage().size(), 2u);
    fb.clear_damage();

    fb.fill_rect({-5, 470, 20, 50}, 2);
    ASSERT_EQ(fb.damage().size(), 1u);
    // Columns -5 to 14 keep 0 to 14, which is 15 wide, and rows 470 to 519 keep 470 to 479, which
    // is 10 high.
    EXPECT_EQ(fb.damage()[0], (pixel_rect{0, 470, 15, 10})) << "clipped to the buffer";
    fb.set_pixel(-1, 0, 9);
    fb.set_pixel(640, 479, 9);
    EXPECT_EQ(fb.damage().size(), 1u) << "writes outside the buffer are dropped";
    // A read outside the buffer gives 0, so callers need no bounds check of their own.
    EXPECT_EQ(fb.pixel(-1, 0), 0);
    EXPECT_EQ(fb.pixel(0, 479), 2);
    fb.clear_damage();

    for (int i = 0; i < 40; ++i)
        fb.set_pixel(i * 15, i * 11, 5); // scattered points
    EXPECT_LE(fb.damage().size(), frame_buffer::max_damage_rects);
    // The bound must be kept by merging, never by dropping: each of the 40 points has to lie in
    // some rectangle, or its pixel would not be drawn again.
    for (int i = 0; i < 40; ++i) {
        bool covered = false;
        for (const pixel_rect& r : fb.damage())
            covered = covered ||
                      (i * 15 >= r.x && i * 15 < r.right() && i * 11 >= r.y && i * 11 < r.bottom());
        EXPECT_TRUE(covered) << "point " << i << " lost from the damage";
    }
}

TEST(frame_buffer, scrolls_up_and_keeps_its_limits) {
    frame_buffer fb;
    fb.resize(4000, 4000);
    EXPECT_EQ(fb.width(), frame_buffer::max_width);
    EXPECT_EQ(fb.height(), frame_buffer::max_height);
    fb.resize(8, 4);
    fb.set_pixel(2, 1, 7);
    // Row 1 moves to row 0, and the row freed at the bottom is filled with colour 3.
    fb.scroll_up(1, 3);
    EXPECT_EQ(fb.pixel(2, 0), 7);
    EXPECT_EQ(fb.pixel(2, 3), 3);
    // A scroll by more lines than the buffer has fills it whole with the new colour.
    fb.scroll_up(99, 1);
    EXPECT_EQ(fb.pixel(2, 0), 1);
}

// A layout for block symbols (8 x 8 image pixels a cell) on a terminal of
// cells twice as high as wide, or for sixel images in 10 x 20 pixel cells.
picture_geometry symbols_on(int w, int h, int cols, int rows) {
    // The numbers after the terminal's size are the cell's size on the screen, the image pixels
    // sampled in a cell, and how many rows must stay together, here 1.
    return picture_geometry{w, h, cols, rows, 8, 16, 8, 8, 1};
}

TEST(picture_layout, keeps_four_to_three_and_maps_damage_to_the_cells_showing_it) {
    // The terminal is 800 x 480 screen pixels. A 4:3 picture 480 high is 640 wide, which is 80
    // columns of 8, and the 20 left over put 10 on each side.
    const picture_layout l(symbols_on(640, 480, 100, 30));
    EXPECT_EQ(l.cols(), 80);
    EXPECT_EQ(l.rows(), 30);
    EXPECT_EQ(l.left(), 10);
    // A 320 x 200 image is stretched to 4:3 as well: 80 columns are 640 pixels, so the height is
    // 480, or 30 rows of 16, with 15 rows above.
    const picture_layout wide(symbols_on(320, 200, 80, 60));
    EXPECT_EQ(wide.cols(), 80);
    EXPECT_EQ(wide.rows(), 30);
    EXPECT_EQ(wide.top(), 15);

    // Every cell that samples a pixel of the rectangle is in its span.
    const pixel_rect rects[] = {{300, 200, 10, 10}, {0, 0, 1, 1}, {639, 479, 1, 1}, {5, 0, 3, 480}};
    for (const pixel_rect& r : rects) {
        const auto span = l.cells_of(r);
        for (int row = 0; row < l.rows(); ++row)
            for (int col = 0; col < l.cols(); ++col) {
                bool shows = false;
                for (int iy = 0; iy < 8; ++iy)
                    for (int ix = 0; ix < 8; ++ix) {
                        const int x = l.source_x(col * 8 + ix), y = l.source_y(row * 8 + iy);
                        shows = shows || (x >= r.x && x < r.right() && y >= r.y && y < r.bottom());
                    }
                const bool in =
                    col >= span.col0 && col < span.col1 && row >= span.row0 && row < span.row1;
                if (shows) {
                    // The check goes one way: a cell that shows the damage must be in the span,
                    // while a span may hold a few cells more. A missing cell would keep its old
                    // picture.
                    EXPECT_TRUE(in) << "cell " << col << "," << row;
                }
            }
        EXPECT_LE((span.col1 - span.col0) * (span.row1 - span.row0), 4 * 4 + 80 * 30 / 10)
            << "the span stays near the rectangle";
    }
    EXPECT_TRUE(picture_layout(symbols_on(0, 0, 80, 25)).empty());
    EXPECT_TRUE(picture_layout(symbols_on(640, 480, 0, 25)).cells_of({0, 0, 10, 10}).empty());
}

TEST(picture_layout, sixel_rows_come_in_whole_bands_and_big_terminals_are_capped) {
    // 20-pixel cells: three rows make 60 pixels, ten bands of six.
    const picture_layout l(picture_geometry{640, 480, 120, 40, 10, 20, 10, 20, 3});
    EXPECT_EQ(l.rows() % 3, 0);
    // For example, 39 rows are 780 pixels high and call for a width of 1040, or 104 columns. The
    // tolerance allows for rounding to whole columns.
    EXPECT_NEAR(l.cols() * 10 * 3, l.rows() * 20 * 4, 10 * 4) << "4:3 in screen pixels";
    // One damaged pixel must widen to a full group of three rows, because a sixel band cannot
    // start or end inside a cell.
    const cell_span s = l.cells_of({0, 200, 1, 1});
    EXPECT_EQ(s.row0 % 3, 0);
    EXPECT_EQ(s.row1 % 3, 0);
    EXPECT_FALSE(s.empty());
    const picture_layout huge(symbols_on(640, 480, 5000, 3000));
    EXPECT_LE(huge.cols(), 320);
    EXPECT_LE(huge.rows(), 160);
    EXPECT_FALSE(huge.empty());
    const picture_layout tiny(symbols_on(640, 480, 1, 1));
    EXPECT_EQ(tiny.cols(), 1);
    EXPECT_EQ(tiny.rows(), 1);
}

struct mouse_case {
    const char* name;
    // The flags are, in order, left pressed, left released, right pressed, right released and
    // moved.
    terminal_mouse_input in;
    bool delivered;
    // The fields are the column, the row, the buttons held (1 left, 2 right), the left and right
    // presses in this event, and whether the position changed.
    mouse_report out;
};

TEST(terminal_mouse, reports_to_cells_and_buttons_in_order) {
    // Fed in order to one decoder: the buttons held carry over.
    const mouse_case cases[] = {
        {"left press", {10, 5, true, false, false, false, false}, true, {10, 5, 1, 1, 0, true}},
        {"drag without button bits",
         {12, 6, false, false, false, false, true},
         true,
         {12, 6, 1, 0, 0, true}},
        {"right press while left held",
         {12, 6, false, false, true, false, false},
         true,
         {12, 6, 3, 0, 1, false}},
        {"both released", {12, 6, false, true, false, true, false}, true, {12, 6, 0, 0, 0, false}},
        {"beyond the screen: clamped",
         {400, 90, false, false, false, false, true},
         true,
         {79, 24, 0, 0, 0, true}},
        {"negative position: dropped", {-1, 3, true, false, false, false, false}, false, {}},
        {"nothing we know (wheel, middle)", {3, 3, false, false, false, false, false}, false, {}},
    };
    terminal_mouse_decoder decoder;
    for (const mouse_case& c : cases) {
        const auto r = decoder.decode(c.in, 80, 25, 1);
        ASSERT_EQ(r.has_value(), c.delivered) << c.name;
        if (r) {
            EXPECT_EQ(*r, c.out) << c.name;
        }
    }
    // The event at the negative position carried a left press. Had the decoder counted it, the
    // button would stay held with no release to come.
    EXPECT_EQ(decoder.buttons(), 0) << "the dropped press did not count";
}

TEST(terminal_mouse, forty_column_mode_halves_the_column) {
    terminal_mouse_decoder decoder;
    // Each screen column takes two terminal columns here, so terminal column 21 is 21 / 2 = 10.
    const auto r = decoder.decode({21, 4, true, false, false, false, false}, 40, 25, 2);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->col, 10);
}

} // namespace
} // namespace mk
