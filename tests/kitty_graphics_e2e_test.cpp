// End to end: the real server in a real kitty on a private Xvfb, driven by a
// virtual Dragon, pictures drawn with --graphics=kitty; the window's pixels
// are read back with xwd.
//  - The sixteen colour bars of mode 20 show in the PC palette's colours
//    exactly (the image carries them as they are).
//  - A square drawn afterwards (sent as an edit of the shown image) shows
//    as a square, in its bar, with the bars still whole below it.
//  - kitty's answers stay switched off: the Dragon finds no keys typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "dragon_sim/dragon_client.hpp"
#include "e2e_support.hpp"
#include "kitty_support.hpp"
#include "platform/frontend/terminal/terminal_palette.hpp"
#include "tmux_support.hpp"
#include "xterm_support.hpp"

namespace mk::e2e {
namespace {

constexpr auto start_timeout = 30s;

std::string read_text(const fs::path& file) {
    const std::vector<std::uint8_t> bytes = read_file(file);
    return {bytes.begin(), bytes.end()};
}

struct box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1; // inclusive
    bool empty() const { return x1 < x0; }
    int w() const { return x1 - x0 + 1; }
    int h() const { return y1 - y0 + 1; }
};

box pixels_of_colour(const test::rgb_image& img, std::uint32_t colour) {
    box b;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.at(x, y) == colour) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

TEST(kitty_graphics, bars_and_an_edited_square_in_a_real_kitty) {
    if (!test::kitty_window::installed()) GTEST_SKIP() << "kitty is not installed";
    test::xvfb_server x;
    if (!x.available()) GTEST_SKIP() << x.why_not();
    temp_dir root;
    ASSERT_TRUE(root.ok());
    const fs::path home = root.path() / "home";
    fs::create_directories(home);
    const fs::path err = root.path() / "server.err";
    test::kitty_window::options o;
    o.title = "mikorda-kitty-e2e";
    o.command = std::string("exec ") + MIKORDA_LPT_BIN +
                " --no-banner --graphics=kitty --link=tcp-listen:127.0.0.1:0 2>" +
                test::tmux_session::quote(err.string());
    o.env = {"HOME=" + home.string()};
    o.log = root.path() / "kitty.log";
    test::kitty_window kitty(x, o);
    ASSERT_TRUE(kitty.started()) << kitty.why_not();
    const auto where = test::wait_for_line(err, "listening on ", start_timeout);
    ASSERT_TRUE(where.has_value())
        << "no listening notice; stderr: " << read_text(err) << "; kitty: " << read_text(o.log);
    const auto port = port_of(*where);
    ASSERT_TRUE(port.has_value()) << *where;
    dragon d("tcp:127.0.0.1:" + std::to_string(*port));
    ASSERT_TRUE(d.ok()) << d.error;
    sim::dragon_client& c = *d.client;

    // Mode 20 with a bar 40 pixels wide in each of the sixteen colours.
    ASSERT_TRUE(c.graphics_mode(20).ok());
    for (int px = 0; px < 640; ++px)
        ASSERT_TRUE(c.graphics_line(static_cast<std::uint16_t>(px), 0,
                                    static_cast<std::uint16_t>(px), 479,
                                    static_cast<std::uint8_t>(px / 40))
                        .ok());
    std::vector<std::uint32_t> bars;
    test::rgb_image img;
    const auto bars_shown = [&] {
        img = kitty.pixels();
        bars = test::bar_colours(img, img.height / 2);
        return bars.size() == 15;
    };
    ASSERT_TRUE(wait_until(bars_shown, 20s)) << bars.size() << " bars; kitty: " << read_text(o.log);
    for (std::size_t i = 0; i < bars.size(); ++i)
        EXPECT_EQ(bars[i], terminal_palette::pc_rgb[i + 1]) << "colour " << i + 1;

    // A white square of 30 x 30 pixels inside bar 2 (x 80 to 119), above
    // the middle row: an edit of the image already shown.
    const std::uint32_t white = terminal_palette::pc_rgb[15];
    const std::uint32_t bar2 = terminal_palette::pc_rgb[2];
    for (int y = 100; y < 130; ++y)
        ASSERT_TRUE(c.graphics_line(85, static_cast<std::uint16_t>(y), 114,
                                    static_cast<std::uint16_t>(y), 15)
                        .ok());
    box square;
    const auto square_shown = [&] {
        img = kitty.pixels();
        // Bar 15 is white too: look left of the middle of the window only.
        test::rgb_image left = img;
        for (int y = 0; y < left.height; ++y)
            for (int px = left.width / 2; px < left.width; ++px)
                left.pixels[static_cast<std::size_t>(y * left.width + px)] = 0;
        square = pixels_of_colour(left, white);
        // The thirty lines arrive one request at a time: wait for them all
        // (a square), not for the first of them to show.
        return !square.empty() && square.w() > 4 && square.h() > 4 &&
               std::abs(static_cast<double>(square.w()) / square.h() - 1.0) <= 0.25;
    };
    ASSERT_TRUE(wait_until(square_shown, 20s))
        << "no white square; last seen " << square.w() << " x " << square.h();
    EXPECT_NEAR(static_cast<double>(square.w()) / square.h(), 1.0, 0.25)
        << square.w() << " x " << square.h();
    // Bar 2 on both sides of the square, on its middle row.
    const int mid = (square.y0 + square.y1) / 2;
    EXPECT_EQ(img.at(square.x0 - 2, mid), bar2);
    EXPECT_EQ(img.at(square.x1 + 2, mid), bar2);
    // The bars below it are whole.
    EXPECT_EQ(test::bar_colours(img, img.height / 2).size(), 15u);

    // Nothing the terminal sent back reached the Dragon as typed keys.
    const auto keys = c.keyboard();
    ASSERT_TRUE(keys.ok());
    EXPECT_TRUE(keys.value.empty()) << keys.value.size() << " bytes came as keys";
    ASSERT_TRUE(c.graphics_mode(0).ok());
}

} // namespace
} // namespace mk::e2e
