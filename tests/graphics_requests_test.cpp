// Requests 0-7 as the Dragon sees them: sequences of packets through the
// stream reader and dispatcher, pixels read back with request 7.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics_rig.hpp"
#include "screen_rows.hpp"

namespace mk {
namespace {

using test::bytes;
using test::graphics_rig;
using namespace test; // the packet builders

// Probes are read after the whole packet sequence has run, so they see its final state. They go
// through the same request as the Dragon's own reads, so in mode 21 x and y are Dragon units, not
// frame pixels.
struct probe {
    int x, y;     // Dragon coordinates for request 7
    int expected; // the colour it answers
};

// Packets go out one at a time and in order. That matters because position, colour and mode carry
// over from one request to the next.
struct sequence_case {
    const char* what;
    std::vector<bytes> packets;
    std::vector<probe> probes;
};

// Plays each case on a rig of its own, so no mode, position or colour leaks from one row into the
// next. A row must therefore set its own mode, unless graphics being off is its point.
void run_cases(const std::vector<sequence_case>& cases) {
    for (const auto& c : cases) {
        graphics_rig rig;
        for (const bytes& p : c.packets) {
            // Three header bytes, 0xAA 0xFF 0xFF, come first in a packet, so index 3 is the
            // request code. A packet shorter than four bytes must not be put in a case.
            const bool answered = p[3] == 7;
            // Request 7 answers the header, 0x01 and the colour, which makes 5 bytes; the other
            // requests used here answer nothing. Checking the size after each packet catches a
            // stray reply at the request that caused it, not later in a probe.
            EXPECT_EQ(rig.send(p).size(), answered ? 5u : 0u) << c.what << ": code " << int(p[3]);
        }
        // Each probe is itself a request 7. Probes can follow one another in any order because
        // reading does not move the position, which one of the cases below checks.
        for (const probe& p : c.probes)
            EXPECT_EQ(rig.pixel(p.x, p.y), p.expected) << c.what << ": pixel " << p.x << "," << p.y;
    }
}

// A row often proves that something was not drawn or moved by probing a neighbour for 0. In the x
// 700 case, 639 is lit while 638 stays 0, so exactly the last column was hit; reading 700 gives 14
// as well, because the read clamps just as the drawing does.
TEST(graphics_requests, edge_cases_read_back_through_request_7) {
    // Mode 21 scales by 640 / 256 = 2.5. A radius of 10 becomes 25 frame pixels, which is 10
    // Dragon units on either axis, so 138 and 106 are lit and 139 is not. A y of 192 gives 192 *
    // 2.5 = 480, one row past the top, and is clipped. The colour masks work out as 200 = 0xC8,
    // low four bits 8, and 0xFE, low two bits 2.
    run_cases({
        {"mode 20, bottom-right point in white", {mode(20), point(639, 479, 15)}, {{639, 479, 15}}},
        {"mode 20: x 700 is drawn at the right edge, not clipped away",
         {mode(20), point(700, 10, 14)},
         {{639, 10, 14}, {700, 10, 14}, {638, 10, 0}}},
        {"mode 20: y 500 is drawn on the bottom row", {mode(20), point(5, 500, 9)}, {{5, 479, 9}}},
        {"mode 21: radius 10 draws radius 25 (x factor only, both axes)",
         {mode(21), circle(128, 96, 10, 14)},
         {{138, 96, 14}, {118, 96, 14}, {128, 106, 14}, {128, 86, 14}, {128, 96, 0}, {139, 96, 0}}},
        {"circle: radius first in the packet, then the centre",
         {mode(20), circle(300, 200, 40, 11)},
         {{340, 200, 11}, {260, 200, 11}, {300, 160, 11}, {300, 240, 11}, {300, 200, 0}}},
        {"code 1 with x 0xFFFF moves only vertically",
         {mode(20), cursor(50, 60), cursor(0xFFFF, 100), point(0xFFFF, 0xFFFF, 13)},
         {{50, 100, 13}, {50, 60, 0}}},
        {"code 1 with y 0xFFFF moves only horizontally",
         {mode(20), cursor(50, 60), cursor(70, 0xFFFF), point(0xFFFF, 0xFFFF, 13)},
         {{70, 60, 13}}},
        {"code 2 with 0xFF changes nothing",
         {mode(20), colour(5), colour(0xFF), point(10, 10, 0xFF)},
         {{10, 10, 5}}},
        {"every drawing request leaves its colour current",
         {mode(20), line(0, 0, 3, 0, 6), point(10, 10, 0xFF), circle(50, 50, 5, 3),
          point(20, 20, 0xFF)},
         {{10, 10, 6}, {20, 20, 3}, {3, 0, 6}}},
        {"code 4 with colour 1 clears; the cleared screen reads colour 0",
         {mode(20), point(10, 10, 7), clear(1)},
         {{10, 10, 0}}},
        {"code 4 moves the position to 0,0",
         {mode(20), cursor(100, 100), clear(0xFF), point(0xFFFF, 0xFFFF, 9)},
         {{0, 0, 9}, {100, 100, 0}}},
        {"no drawing request moves the position but 1 and 4",
         {mode(20), cursor(100, 100), line(0, 0, 200, 300, 2), circle(10, 10, 5, 2),
          point(300, 300, 2), colour(4), point(0xFFFF, 0xFFFF, 0xFF)},
         {{100, 100, 4}}},
        {"read pixel does not move the position either",
         {mode(20), cursor(30, 40), read_pixel(200, 200), point(0xFFFF, 0xFFFF, 8)},
         {{30, 40, 8}}},
        {"line endpoints 0xFFFF take the current position",
         {mode(20), cursor(10, 20), line(0xFFFF, 0xFFFF, 10, 25, 3)},
         {{10, 20, 3}, {10, 25, 3}, {10, 22, 3}}},
        {"mode 21: 0xFFFF takes the current position unscaled",
         {mode(21), cursor(100, 50), line(0xFFFF, 0xFFFF, 100, 60, 5)},
         {{100, 50, 5}, {100, 55, 5}, {100, 60, 5}}},
        {"mode 21: y above 191 leaves the screen at the top and is clipped",
         {mode(21), point(10, 192, 15), point(10, 400, 15), line(20, 0, 20, 300, 9)},
         {{20, 0, 9}, {20, 191, 9}, {10, 191, 0}}},
        {"16 colours: a colour byte keeps its low 4 bits",
         {mode(20), point(1, 1, 200), point(2, 2, 0xDA)},
         {{1, 1, 8}, {2, 2, 10}}},
        {"4 colours: a colour byte keeps its low 2 bits",
         {mode(1), point(2, 2, 0xFE), point(3, 3, 9)},
         {{2, 2, 2}, {3, 3, 1}}},
        {"mode 0 closes graphics: read pixel answers 0",
         {mode(20), point(5, 5, 15), mode(0)},
         {{5, 5, 0}}},
        {"a refused mode (22) closes graphics", {mode(20), point(5, 5, 15), mode(22)}, {{5, 5, 0}}},
        {"a refused mode (byte 0x80, -128) closes graphics",
         {mode(20), point(5, 5, 15), mode(0x80)},
         {{5, 5, 0}}},
        {"a refused mode (byte 0xFF, -1) closes graphics",
         {mode(20), point(5, 5, 15), mode(0xFF)},
         {{5, 5, 0}}},
        {"requests 1-6 while graphics is off are read and dropped, in step",
         {cursor(5, 5), colour(3), point(5, 5, 3), clear(2), line(0, 0, 9, 9, 3),
          circle(5, 5, 3, 3), mode(20), point(0xFFFF, 0xFFFF, 0xFF)},
         {{0, 0, 15}, {5, 5, 0}}},
        {"graphics to graphics: a new mode starts clear",
         {mode(20), point(5, 5, 15), mode(18)},
         {{5, 5, 0}}},
    });
}

TEST(graphics_requests, mode_21_maps_the_dragon_screen_to_640_by_480) {
    graphics_rig rig;
    // All packets go in one call, and the frame is read only afterwards. The three colours differ
    // so that a swapped or mirrored axis cannot pass by chance.
    rig.send({mode(21), point(0, 0, 12), point(255, 191, 10), point(128, 96, 9)});
    EXPECT_EQ(rig.frame_pixel(0, 479), 12);
    EXPECT_EQ(rig.frame_pixel(637, 1), 10);
    EXPECT_EQ(rig.frame_pixel(320, 239), 9);
    // Reading back in Dragon units shows that request 7 uses the same mapping as drawing; the
    // frame reads above check where the pixels really are.
    EXPECT_EQ(rig.pixel(0, 0), 12);
    EXPECT_EQ(rig.pixel(255, 191), 10);
}

// Each mode of the table: its size (clamping shows the largest x and y), its
// colour count (the default drawing colour is the highest), and that it
// starts clear with the position at 0,0.
TEST(graphics_requests, every_mode_has_its_size_and_colours) {
    // Width and height are in frame pixels; colours is also the size the palette must have.
    struct mode_case {
        int id, width, height, colours;
    };
    const mode_case cases[] = {
        {1, 320, 200, 4},   {2, 320, 200, 4},   {3, 320, 200, 4},   {4, 320, 200, 4},
        {5, 640, 200, 2},   {6, 320, 200, 4},   {7, 320, 200, 4},   {8, 320, 200, 4},
        {9, 320, 200, 4},   {10, 640, 200, 2},  {11, 640, 480, 2},  {12, 640, 200, 16},
        {13, 640, 350, 16}, {14, 640, 200, 16}, {15, 640, 350, 4},  {16, 640, 350, 2},
        {17, 720, 348, 2},  {18, 640, 200, 16}, {19, 640, 350, 16}, {20, 640, 480, 16},
    };
    for (const auto& c : cases) {
        graphics_rig rig;
        // The first point takes both coordinates from the position, so it shows where a new mode
        // puts it. The second uses 60000, which still fits in 16 bits but is not the 0xFFFF
        // marker, so it is a real coordinate and gets clamped to the far corner. Colour 0xFF keeps
        // the current colour, which nothing has set yet.
        rig.send({mode(c.id), point(0xFFFF, 0xFFFF, 0xFF), point(60000, 60000, 0xFF)});
        const std::string what = "mode " + std::to_string(c.id);
        EXPECT_EQ(rig.display.shown(), shown_screen::graphics) << what;
        EXPECT_EQ(rig.display.frame().width(), c.width) << what;
        EXPECT_EQ(rig.display.frame().height(), c.height) << what;
        EXPECT_EQ(rig.display.frame().palette().size(), static_cast<std::size_t>(c.colours))
            << what;
        EXPECT_EQ(rig.frame_pixel(0, 0), c.colours - 1) << what << ": position 0,0, top colour";
        EXPECT_EQ(rig.frame_pixel(c.width - 1, c.height - 1), c.colours - 1) << what;
        EXPECT_EQ(rig.pixel(60000, 60000), c.colours - 1) << what << ": read back clamps too";
        // The centre lies away from both points drawn above, so a 0 there comes from the cleared
        // screen.
        EXPECT_EQ(rig.pixel(c.width / 2, c.height / 2), 0) << what << ": starts clear";
    }
}

// Cleared pixels hold index 0 whatever the background is, so reading a pixel cannot show which
// colour was chosen. The test therefore looks at the palette's RGB value for entry 0.
TEST(graphics_requests, background_colour_is_palette_entry_0) {
    graphics_rig rig;
    rig.send({mode(20), point(10, 10, 7), clear(1)});
    EXPECT_EQ(rig.display.frame().rgb_of(0), 0x0000AAu) << "code 4 colour 1: blue background";
    // A point is drawn again first; without it the pixel would already be 0 and the second clear
    // would prove nothing.
    rig.send({point(10, 10, 7), clear(0xFF)});
    EXPECT_EQ(rig.pixel(10, 10), 0) << "0xFF clears too";
    EXPECT_EQ(rig.display.frame().rgb_of(0), 0x0000AAu) << "in the background it had";
    // The background is still blue at this point, so black afterwards can only come from the mode
    // change, even though the mode number is the same.
    rig.send(mode(20));
    EXPECT_EQ(rig.display.frame().rgb_of(0), 0x000000u) << "a mode change sets background 0";
}

TEST(graphics_requests, refused_mode_keeps_current_mode_and_shows_text) {
    graphics_rig rig;
    // Written before graphics opens, so it belongs to the text screen and must still be there
    // after all the refusals.
    rig.text("keep");
    rig.send(mode(21));
    EXPECT_EQ(rig.gscreen.current_mode(), 21);
    // The values cover the first number past the table, the largest positive signed byte and three
    // bytes that are negative when read as signed: 0x80 is -128, 0xC3 is -61 and 0xFF is -1.
    for (int refused : {22, 40, 127, 0x80, 0xC3, 0xFF}) {
        // Mode 21 is entered anew each time round, because the refusal before it has closed
        // graphics. Otherwise the later values would be tried with the text screen already
        // showing.
        rig.send({mode(21), mode(refused)});
        EXPECT_FALSE(rig.terminal.graphics_shown()) << refused;
        EXPECT_EQ(rig.display.shown(), shown_screen::text) << refused;
        EXPECT_EQ(rig.gscreen.current_mode(), 21) << refused;
    }
    EXPECT_EQ(test::row_text(rig.screen, 1), "keep");
}

TEST(graphics_requests, leaving_graphics_shows_the_text_screen_as_it_was) {
    // The three ways out differ in what they leave behind, so each row says whether the old text
    // survives.
    const struct {
        const char* what;
        bytes leave;
        bool text_cleared; // a text-mode request clears the window
    } cases[] = {
        {"mode 0", mode(0), false},
        {"a refused mode", mode(99), false},
        {"a text-mode request", packet(30, {1}), true},
    };
    for (const auto& c : cases) {
        graphics_rig rig;
        rig.text("before");
        rig.send(mode(12));
        // Sent while the picture shows, so it must leave no trace on the text screen; the check
        // after it would find the extra words on row 1.
        rig.text("over the picture");
        EXPECT_EQ(test::row_text(rig.screen, 1), "before") << c.what;
        rig.send(c.leave);
        EXPECT_EQ(rig.display.shown(), shown_screen::text) << c.what;
        EXPECT_FALSE(rig.terminal.graphics_shown()) << c.what;
        EXPECT_EQ(test::row_text(rig.screen, 1), c.text_cleared ? "" : "before") << c.what;
        // Shows that text reaches the text screen again. The mark may follow the old word or start
        // a cleared row, so the check looks for it anywhere on the row.
        rig.text("!");
        EXPECT_NE(test::row_text(rig.screen, 1).find('!'), std::string::npos) << c.what;
    }
}

// Text while graphics shows goes over the picture, not to the text screen;
// emulation changes are ignored meanwhile.
TEST(graphics_requests, text_goes_over_the_picture) {
    graphics_rig rig;
    rig.send({mode(20), packet(22, {2})});
    EXPECT_EQ(rig.config.emulation, 0) << "request 22 is ignored while graphics shows";
    // 0xDB is the full block of the PC character set. It fills its whole 8 by 16 cell, so every
    // pixel of the cell must carry the text colour and no glyph shape has to be known here.
    rig.text("\xDB");
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(rig.frame_pixel(x, y), 15) << x << "," << y;
    EXPECT_EQ(rig.screen.at(0, 0).ch, ' ') << "the text screen is untouched";
}

// Fields short of a request's count: nothing happens, read pixel still
// answers, and the stream stays in step.
TEST(graphics_requests, short_packets_with_graphics_on) {
    // The packet leaves out the three header bytes, which the loop adds. The reply is what the
    // short packet alone should answer, empty for all but read pixel.
    struct short_case {
        const char* what;
        bytes packet; // code, count, parameters
        bytes reply;
    };
    // The counts match the bytes that follow, so the packets are well formed and merely too short
    // for their request. A point needs 5 bytes, two for x, two for y and one for the colour, and
    // gets 4.
    const short_case cases[] = {
        {"point without its colour", {3, 4, 0, 5, 0, 5}, {}},
        {"line without its colour", {5, 8, 0, 0, 0, 0, 0, 9, 0, 9}, {}},
        {"circle without its colour", {6, 6, 0, 3, 0, 5, 0, 5}, {}},
        {"cursor with x only", {1, 2, 0, 5}, {}},
        {"colour with nothing", {2, 0}, {}},
        {"clear with nothing", {4, 0}, {}},
        {"read pixel with x only", {7, 2, 0, 0}, {0xAA, 0xFF, 0xFF, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        graphics_rig rig;
        // Lights 0,0 with 7, so the read that follows the short packet has a known answer that
        // differs from the 0 of a short read.
        rig.send({mode(20), point(0, 0, 7)});
        bytes in = {0xAA, 0xFF, 0xFF};
        in.insert(in.end(), c.packet.begin(), c.packet.end());
        // A complete read follows in the same stream. If the reader took too many or too few bytes
        // for the short packet, this request would be misread and its answer missing or wrong.
        const bytes after = read_pixel(0, 0);
        in.insert(in.end(), after.begin(), after.end());
        bytes expected = c.reply;
        expected.insert(expected.end(), {0xAA, 0xFF, 0xFF, 0x01, 0x07});
        EXPECT_EQ(rig.send(in), expected) << c.what;
        // Row 0 and column 0 are left out because 0,0 was lit on purpose. The area still takes in
        // the point at 5,5, the line from 0,0 to 9,9 and the circle of radius 3 around 5,5, had
        // any of them been drawn.
        for (int y = 1; y < 12; ++y)
            for (int x = 1; x < 12; ++x)
                ASSERT_EQ(rig.frame_pixel(x, y), 0) << c.what << " drew at " << x << "," << y;
    }
}

} // namespace
} // namespace mk
