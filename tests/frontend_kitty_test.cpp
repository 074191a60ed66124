// Kitty pictures: the escape stream decoded as a kitty terminal would (the
// images, their placements, the frame edits) and compared pixel by pixel with
// the frame buffer: the whole picture at its own size, the edits of changed
// spans, what makes the whole image go again, and the front-end on a
// pseudo-terminal from entering graphics to leaving it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kitty_stream.hpp"
#include "platform/display_state.hpp"
#include "platform/frontend/pty_capture.hpp"
#include "platform/frontend/terminal/chafa_picture.hpp"
#include "platform/frontend/terminal/kitty_picture.hpp"
#include "platform/frontend/terminal/terminal_frontend.hpp"
#include "platform/frontend/terminal/terminal_palette.hpp"
#include "platform/graphics/raster.hpp"
#include "platform/screen/console.hpp"
#include "scoped_env.hpp"

namespace mk {
namespace {

// Lines and circles in the sixteen colours over blue.
void draw_lines_and_circles(frame_buffer& fb) {
    fb.fill(1);
    const int w = fb.width(), h = fb.height();
    for (int i = 0; i < 16; ++i)
        raster_line(fb, 0, i * (h - 1) / 15, w - 1, h - 1 - i * (h - 1) / 15,
                    static_cast<std::uint8_t>(i));
    // Radii go from 10 to 210, so in pictures 200 or 348 pixels high the larger circles reach past
    // the edges.
    for (int r = 0; r < 11; ++r)
        raster_circle(fb, w / 2, h / 2, 10 + r * 20, static_cast<std::uint8_t>(4 + r));
}

// Pixels no compressor can shrink much: many chunks.
void draw_noise(frame_buffer& fb) {
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x) {
            // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The colour is
            // taken from bits 24 to 27 because the low bits of such a generator repeat after very
            // few steps.
            seed = seed * 1103515245u + 12345u;
            fb.set_pixel(x, y, static_cast<std::uint8_t>(seed >> 24 & 15));
        }
}

frame_buffer picture(int w, int h, void (*draw)(frame_buffer&)) {
    frame_buffer fb;
    fb.resize(w, h);
    fb.set_palette(terminal_palette::pc_rgb);
    draw(fb);
    // Drops the damage caused by the drawing itself, so a later walk over damage() meets only the
    // changes a test makes.
    fb.clear_damage();
    return fb;
}

picture_layout layout_for(int w, int h, int cols, int rows) {
    // Used only to complete the geometry before picture_layout reads it; nothing is drawn with it.
    // With cells of 10 by 20 pixels, 100 x 52 cells are 1000 x 1040 pixels and scale a 640 x 480
    // picture up, while 24 x 10 cells are 240 x 200 and scale it down.
    chafa_picture sizes(graphics_mode::kitty, picture_colours::direct_rgb);
    picture_geometry g{w, h, cols, rows, 10, 20};
    sizes.fill_geometry(g);
    return picture_layout(g);
}

// The first pixel where the decoded image differs from fb, or "".
std::string first_difference(const test::kitty_stream::image& img, const frame_buffer& fb) {
    // Sizes are compared first, so the loops below read only pixels that both pictures have.
    if (img.width != fb.width() || img.height != fb.height())
        return "size " + std::to_string(img.width) + "x" + std::to_string(img.height);
    // The frame buffer holds palette indices and the decoded image holds colours, so each index
    // goes through rgb_of before the comparison.
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x)
            if (img.at(x, y) != fb.rgb_of(fb.pixel(x, y)))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return "";
}

TEST(kitty_picture, the_whole_picture_goes_at_its_own_size_over_the_layout_cells) {
    const struct {
        const char* name;
        int w, h;
        void (*draw)(frame_buffer&);
        int cols, rows;
    } cases[] = {
        {"lines and circles, 640 x 480", 640, 480, draw_lines_and_circles, 100, 52},
        {"noise, 320 x 200", 320, 200, draw_noise, 80, 25},
        {"Hercules 720 x 348 on a small terminal", 720, 348, draw_lines_and_circles, 30, 12},
    };
    for (const auto& c : cases) {
        const frame_buffer fb = picture(c.w, c.h, c.draw);
        const picture_layout layout = layout_for(c.w, c.h, c.cols, c.rows);
        ASSERT_FALSE(layout.empty()) << c.name;
        kitty_picture kitty;
        std::string out;
        // A new kitty_picture has sent nothing yet, so this must carry the whole image.
        kitty.render(fb, layout, layout.all(), out);
        test::kitty_stream k;
        k.feed(out);
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(k.errors.empty()) << c.name << ": " << k.errors.front();
        // Must stop the test on failure, since the at() below needs this image to exist.
        ASSERT_EQ(k.images.count(kitty_picture::image_id), 1u) << c.name;
        const auto& img = k.images.at(kitty_picture::image_id);
        EXPECT_EQ(first_difference(img, fb), "") << c.name;
        // Position and extent are in cells and come from the layout, while the image keeps the
        // frame's own pixel size; the terminal does the scaling.
        EXPECT_EQ(img.col, layout.left()) << c.name;
        EXPECT_EQ(img.row, layout.top()) << c.name;
        EXPECT_EQ(img.cols, layout.cols()) << c.name;
        EXPECT_EQ(img.rows, layout.rows()) << c.name;
        // Counts the graphics commands by their opening bytes; searching from at + 1 keeps find
        // from returning the same match forever.
        const std::size_t commands = [&] {
            std::size_t n = 0;
            for (std::size_t at = out.find("\033_G"); at != std::string::npos;
                 at = out.find("\033_G", at + 1))
                ++n;
            return n;
        }();
        // Each picture takes several chunks (the stream's rules checked above).
        EXPECT_GT(commands, 1u) << c.name;
        // Compressed: below the RGB pixels' size, even for noise of 4 bits a pixel.
        EXPECT_LT(out.size(), static_cast<std::size_t>(c.w * c.h * 3) / 2) << c.name;
    }
}

// Changes after the picture is shown go as edits of the pixels under their
// cells, and the image the terminal holds stays the frame buffer's.
TEST(kitty_picture, changes_go_as_small_edits_of_the_shown_image) {
    // Shared by both layouts, so the second one starts from a picture that already holds these
    // changes. Its five expected edits therefore rely on fill_rect reporting damage even where the
    // colour stays the same.
    frame_buffer fb = picture(640, 480, draw_lines_and_circles);
    const struct {
        const char* name;
        int layout_cols, layout_rows;
    } layouts[] = {{"picture scaled up", 100, 52}, {"picture scaled down", 24, 10}};
    for (const auto& l : layouts) {
        const picture_layout layout = layout_for(640, 480, l.layout_cols, l.layout_rows);
        // Both objects are new for each layout, so the counts start at zero, and both live through
        // all the changes, because an edit only makes sense on an image already sent.
        kitty_picture kitty;
        test::kitty_stream k;
        std::string out;
        kitty.render(fb, layout, layout.all(), out);
        k.feed(out);
        const struct {
            const char* name;
            pixel_rect r;
            std::uint8_t colour;
        } changes[] = {
            {"10 x 10 in the middle", {300, 200, 10, 10}, 14},
            {"top-left pixel", {0, 0, 1, 1}, 15},
            {"bottom-right pixel", {639, 479, 1, 1}, 12},
            {"a column", {411, 0, 1, 480}, 2},
            {"a row at the edge of cells", {0, 239, 640, 1}, 3},
        };
        for (const auto& c : changes) {
            fb.fill_rect(c.r, c.colour);
            std::string edit;
            for (const pixel_rect& d : fb.damage())
                kitty.render(fb, layout, layout.cells_of(d), edit);
            // Without this, the next change would send the earlier rectangles again and the edit
            // count would exceed five.
            fb.clear_damage();
            k.feed(edit);
            EXPECT_TRUE(k.errors.empty()) << l.name << ", " << c.name << ": " << k.errors.front();
            // Compares the entire image, so an edit that lands in the wrong place or spoils its
            // neighbours is caught too.
            EXPECT_EQ(first_difference(k.images.at(kitty_picture::image_id), fb), "")
                << l.name << ", " << c.name;
            // The full-height column and the full-width row touch many cells, so the size limit
            // applies only to the small changes.
            if (c.r.w <= 10 && c.r.h <= 10) {
                EXPECT_LT(edit.size(), 400u) << l.name << ", " << c.name;
            }
        }
        // One full image at the start, then exactly one edit for each of the five changes.
        EXPECT_EQ(k.transmits, 1) << l.name;
        EXPECT_EQ(k.edits, 5) << l.name;
    }
}

TEST(kitty_picture, the_whole_image_goes_again_after_a_clear_a_new_size_or_layout) {
    frame_buffer fb = picture(640, 480, draw_lines_and_circles);
    const picture_layout layout = layout_for(640, 480, 100, 52);
    kitty_picture kitty;
    test::kitty_stream k;
    std::string out;
    kitty.render(fb, layout, layout.all(), out);
    // Nothing has changed since the call before, yet an edit is still expected: render sends the
    // cells it is given without comparing them to what was sent.
    kitty.render(fb, layout, {1, 1, 2, 2}, out);
    k.feed(out);
    EXPECT_EQ(k.transmits, 1);
    EXPECT_EQ(k.edits, 1);

    // Assignment discards the bytes already fed, and render then appends, so the delete command
    // comes before the new image.
    out = kitty.clear_images();
    kitty.render(fb, layout, {1, 1, 2, 2}, out);
    k.feed(out);
    EXPECT_EQ(k.deletes, 1);
    EXPECT_EQ(k.transmits, 2) << "after a clear, even a span sends the whole image";

    // render appends to the string; without this the decoder would be fed the last image again and
    // count it twice.
    out.clear();
    const picture_layout other = layout_for(640, 480, 80, 25);
    kitty.render(fb, other, {1, 1, 2, 2}, out);
    k.feed(out);
    EXPECT_EQ(k.transmits, 3) << "a new layout";
    EXPECT_EQ(k.images.at(kitty_picture::image_id).cols, other.cols());

    out.clear();
    fb.resize(320, 200);
    draw_lines_and_circles(fb);
    // Keeps the 80 x 25 terminal of the step before, so the change comes from the picture size.
    const picture_layout small = layout_for(320, 200, 80, 25);
    kitty.render(fb, small, {1, 1, 2, 2}, out);
    k.feed(out);
    EXPECT_EQ(k.transmits, 4) << "a new picture size";
    // Only a 2 x 2 span of cells was asked for, so a match over the full picture proves that all
    // of it was sent.
    EXPECT_EQ(first_difference(k.images.at(kitty_picture::image_id), fb), "");
    EXPECT_TRUE(k.errors.empty()) << k.errors.front();
}

// Every pixel of a change lies under the cells that cells_of names, as
// pixels_of counts them, for pictures scaled up and down.
TEST(kitty_picture, the_cells_of_a_change_cover_its_pixels) {
    const struct {
        int w, h, cols, rows;
    } layouts[] = {{640, 480, 100, 52}, {640, 480, 13, 7}, {720, 348, 200, 60}, {320, 200, 3, 2}};
    for (const auto& l : layouts) {
        const picture_layout layout = layout_for(l.w, l.h, l.cols, l.rows);
        ASSERT_FALSE(layout.empty());
        std::uint32_t seed = 7;
        for (int i = 0; i < 500; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The shift leaves 24 bits, so the cast cannot turn negative and the remainder stays
            // within 0 to w - 1.
            const int x = static_cast<int>(seed >> 8) % l.w;
            seed = seed * 1103515245u + 12345u;
            const int y = static_cast<int>(seed >> 8) % l.h;
            const int w = 1 + static_cast<int>(seed >> 4) % 13;
            const int h = 1 + static_cast<int>(seed >> 12) % 13;
            // Cuts the rectangle at the picture's edge: x = 635 with a width of 13 in a 640 wide
            // picture leaves 5. As x is below the picture's width, at least one pixel remains.
            const pixel_rect r{x, y, std::min(w, l.w - x), std::min(h, l.h - y)};
            const pixel_rect p = kitty_picture::pixels_of(layout, layout.cells_of(r));
            // Asks for cover, not equality, since whole cells usually take in more pixels than the
            // change.
            EXPECT_TRUE(p.x <= r.x && p.y <= r.y && p.right() >= r.right() &&
                        p.bottom() >= r.bottom())
                << l.w << "x" << l.h << " on " << l.cols << "x" << l.rows << ": " << r.x << ","
                << r.y << " " << r.w << "x" << r.h;
            // Rounding out to cells must still stop at the picture's edge, or an edit would reach
            // outside the image.
            EXPECT_TRUE(p.right() <= l.w && p.bottom() <= l.h);
        }
    }
}

// A frame clock moved by hand, so every present draws.
class step_clock final : public clock_source {
  public:
    local_date_time local_now() const override { return {}; }
    std::uint64_t now_ms() const override { return now_; }
    void step() { now_ += terminal_frontend::picture_frame_ms; }

  private:
    std::uint64_t now_ = 1000;
};

TEST(terminal_picture, kitty_pictures_on_a_terminal_from_entering_graphics_to_leaving) {
    test::scoped_env plain(test::scoped_env::plain_terminal());
    // Declared before the front-end, like the clock, so both outlive it: the front-end holds the
    // slave descriptor and a pointer to the clock.
    pty_capture pty(100, 40);
    ASSERT_TRUE(pty.ok());
    step_clock clock;
    terminal_options options{pty.slave_fd(), pty.slave_fd(), "xterm-256color"};
    options.graphics = graphics_mode::kitty;
    options.clock = &clock;
    std::string error;
    auto front = terminal_frontend::open(options, error);
    ASSERT_NE(front, nullptr) << error;
    ASSERT_EQ(front->graphics(), graphics_mode::kitty);
    text_screen screen;
    console con(screen);
    display_state display(con);
    const auto present = [&] {
        // Moves time on by a full frame period, so that the present below is not held back by the
        // frame limit.
        clock.step();
        front->present(display);
        display.presented();
    };
    present();
    // Throws away the output of the first text screen, so the decoder starts with the bytes for
    // graphics.
    pty.collect();

    test::kitty_stream k;
    frame_buffer& fb = display.frame();
    fb.resize(640, 480);
    fb.set_palette(terminal_palette::pc_rgb);
    draw_lines_and_circles(fb);
    display.show(shown_screen::graphics);
    present();
    k.feed(pty.collect());
    ASSERT_EQ(k.transmits, 1);
    // Each round changes a line and a square before one present. These may go as several edits,
    // hence the check below for at least six and not exactly six.
    for (int i = 0; i < 6; ++i) {
        raster_line(fb, 10 * i, 400, 600, 10 * i, static_cast<std::uint8_t>(9 + i));
        fb.fill_rect({50 * i, 30 * i, 10, 10}, static_cast<std::uint8_t>(i));
        present();
        const std::string bytes = pty.collect();
        EXPECT_FALSE(bytes.empty()) << i;
        k.feed(bytes);
    }
    EXPECT_TRUE(k.errors.empty()) << k.errors.front();
    EXPECT_EQ(k.transmits, 1);
    EXPECT_GE(k.edits, 6);
    ASSERT_EQ(k.images.count(kitty_picture::image_id), 1u);
    EXPECT_EQ(first_difference(k.images.at(kitty_picture::image_id), fb), "");

    // Back to text: the image goes; graphics again: the whole image again.
    display.show(shown_screen::text);
    present();
    const std::string leaving = pty.collect();
    k.feed(leaving);
    EXPECT_TRUE(k.images.empty()) << leaving.substr(0, 200);
    // Drawn while text is showing, so the image sent on the return to graphics must include a
    // change that no edit has carried.
    fb.fill_rect({0, 0, 320, 240}, 13);
    display.show(shown_screen::graphics);
    present();
    k.feed(pty.collect());
    EXPECT_EQ(k.transmits, 2);
    ASSERT_EQ(k.images.count(kitty_picture::image_id), 1u);
    EXPECT_EQ(first_difference(k.images.at(kitty_picture::image_id), fb), "");
    EXPECT_TRUE(k.errors.empty()) << k.errors.front();
    front->shutdown();
}

} // namespace
} // namespace mk
