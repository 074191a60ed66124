// End to end: the real server in a real xterm on a private Xvfb, driven by a
// virtual Dragon; the xterm window's pixels are read back with xwd.
//  - The sixteen colour bars of mode 20 come out in the PC palette's own
//    colours (each of colours 1 to 15 distinct and within 48 per channel):
//    as sixel (xterm as a VT340 with 256 colour registers), as symbols in
//    24-bit colour (xterm as it starts, TERM=xterm and no COLORTERM, and
//    with COLORTERM=truecolor), and as symbols in 256 colours (the nearest
//    xterm-256 entry exactly).
//  - A one-pixel diagonal drawn corner to corner stays a line in symbols at
//    80 x 25: every band of cell rows shows it, each further right.
// Also under tmux: --graphics=sixel draws symbols and says why in one line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "dragon_sim/dragon_client.hpp"
#include "e2e_support.hpp"
#include "platform/frontend/terminal/terminal_palette.hpp"
#include "tmux_support.hpp"
#include "xterm_support.hpp"

namespace mk::e2e {
namespace {

constexpr auto start_timeout = 20s;

// The xterm-256 colour of an index 16-255, as xterm defines it.
std::uint32_t xterm_256_rgb(int index) {
    if (index >= 232) {
        const auto g = static_cast<std::uint32_t>(8 + 10 * (index - 232));
        return g << 16 | g << 8 | g;
    }
    const int levels[] = {0, 95, 135, 175, 215, 255};
    const int i = index - 16;
    return static_cast<std::uint32_t>(levels[i / 36] << 16 | levels[i / 6 % 6] << 8 |
                                      levels[i % 6]);
}

bool near(std::uint32_t a, std::uint32_t b, int most) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > most || d < -most) return false;
    }
    return true;
}

std::string hex(std::uint32_t rgb) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06x", rgb);
    return buf;
}

std::string text_of(const fs::path& file) {
    const std::vector<std::uint8_t> bytes = read_file(file);
    return {bytes.begin(), bytes.end()};
}

std::string describe(const std::vector<std::uint32_t>& colours) {
    std::string s;
    for (std::uint32_t c : colours)
        s += hex(c) + " ";
    return s;
}

class xterm_graphics : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::xterm_window::installed()) GTEST_SKIP() << "xterm is not installed";
        ASSERT_TRUE(root_.ok());
        home_ = root_.path() / "home";
        fs::create_directories(home_);
    }

    // The server in an xterm on x (xterm_args added to xterm's, env to the
    // server's environment), with the Dragon connected.
    void attach(test::xvfb_server& x, const std::vector<std::string>& xterm_args,
                const std::string& graphics, const std::string& env) {
        const fs::path err = root_.path() / "server.err";
        test::xterm_window::options o;
        o.title = "mikorda-xterm-e2e";
        o.xterm_args = xterm_args;
        o.command = "exec env " + env + " " + MIKORDA_LPT_BIN +
                    " --no-banner --graphics=" + graphics + " --link=tcp-listen:127.0.0.1:0 2>" +
                    test::tmux_session::quote(err.string());
        o.env = {"HOME=" + home_.string()};
        o.log = root_.path() / "xterm.log";
        xterm_ = std::make_unique<test::xterm_window>(x, o);
        ASSERT_TRUE(xterm_->started()) << xterm_->why_not();
        const auto where = test::wait_for_line(err, "listening on ", start_timeout);
        ASSERT_TRUE(where.has_value()) << "no listening notice; stderr: " << text_of(err);
        const auto port = port_of(*where);
        ASSERT_TRUE(port.has_value()) << *where;
        dragon_ = std::make_unique<dragon>("tcp:127.0.0.1:" + std::to_string(*port));
        ASSERT_TRUE(dragon_->ok()) << dragon_->error;
    }

    // Mode 20 with a bar 40 pixels wide in each of the sixteen colours.
    void draw_bars() {
        sim::dragon_client& d = *dragon_->client;
        ASSERT_TRUE(d.graphics_mode(20).ok());
        for (int x = 0; x < 640; ++x)
            ASSERT_TRUE(d.graphics_line(static_cast<std::uint16_t>(x), 0,
                                        static_cast<std::uint16_t>(x), 479,
                                        static_cast<std::uint8_t>(x / 40))
                            .ok());
    }

    // The bars as the window shows them, once all fifteen coloured ones are
    // there (or whatever there is at the timeout).
    std::vector<std::uint32_t> shown_bars() {
        std::vector<std::uint32_t> bars;
        wait_until(
            [&] {
                const test::rgb_image shown = xterm_->pixels();
                bars = test::bar_colours(shown, shown.height / 2);
                return bars.size() == 15;
            },
            20s);
        return bars;
    }

    // Each bar within 48 per channel of its PC colour, all distinct.
    void expect_pc_colours(const std::vector<std::uint32_t>& bars) {
        ASSERT_EQ(bars.size(), 15u) << describe(bars);
        for (std::size_t i = 0; i < bars.size(); ++i)
            EXPECT_TRUE(near(bars[i], terminal_palette::pc_rgb[i + 1], 48))
                << "colour " << i + 1 << " shown as " << hex(bars[i]) << ", PC "
                << hex(terminal_palette::pc_rgb[i + 1]);
        EXPECT_EQ(std::set<std::uint32_t>(bars.begin(), bars.end()).size(), bars.size())
            << describe(bars);
    }

    temp_dir root_;
    fs::path home_;
    std::unique_ptr<test::xterm_window> xterm_;
    std::unique_ptr<dragon> dragon_;
};

TEST_F(xterm_graphics, sixel_bars_in_the_pc_colours) {
    test::xvfb_server x;
    if (!x.available()) GTEST_SKIP() << x.why_not();
    ASSERT_NO_FATAL_FAILURE(
        attach(x, {"-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256"}, "sixel", ""));
    ASSERT_NO_FATAL_FAILURE(draw_bars());
    expect_pc_colours(shown_bars());
}

// xterm as it starts: TERM=xterm (8 colours in terminfo), COLORTERM dropped.
TEST_F(xterm_graphics, symbol_bars_in_24_bit_colour_in_xterm_as_it_starts) {
    test::xvfb_server x;
    if (!x.available()) GTEST_SKIP() << x.why_not();
    ASSERT_NO_FATAL_FAILURE(attach(x, {}, "symbols", ""));
    ASSERT_NO_FATAL_FAILURE(draw_bars());
    const auto bars = shown_bars();
    expect_pc_colours(bars);
    for (std::size_t i = 0; i < bars.size(); ++i)
        EXPECT_EQ(bars[i], terminal_palette::pc_rgb[i + 1]) << "colour " << i + 1;
}

TEST_F(xterm_graphics, symbol_bars_in_24_bit_colour_by_colorterm) {
    test::xvfb_server x;
    if (!x.available()) GTEST_SKIP() << x.why_not();
    ASSERT_NO_FATAL_FAILURE(attach(x, {"-tn", "xterm-256color"}, "symbols", "COLORTERM=truecolor"));
    ASSERT_NO_FATAL_FAILURE(draw_bars());
    const auto bars = shown_bars();
    expect_pc_colours(bars);
    for (std::size_t i = 0; i < bars.size(); ++i)
        EXPECT_EQ(bars[i], terminal_palette::pc_rgb[i + 1]) << "colour " << i + 1;
}

TEST_F(xterm_graphics, symbol_bars_in_the_nearest_of_256_colours) {
    test::xvfb_server x;
    if (!x.available()) GTEST_SKIP() << x.why_not();
    ASSERT_NO_FATAL_FAILURE(attach(x, {"-tn", "xterm-256color"}, "symbols", ""));
    ASSERT_NO_FATAL_FAILURE(draw_bars());
    const auto bars = shown_bars();
    expect_pc_colours(bars);
    for (std::size_t i = 0; i < bars.size(); ++i)
        EXPECT_EQ(hex(bars[i]), hex(xterm_256_rgb(terminal_palette::nearest_xterm_256(
                                    terminal_palette::pc_rgb[i + 1]))))
            << "colour " << i + 1;
}

// A one-pixel diagonal, corner to corner, on blue: in each of the 25 bands
// of cell rows the yellow line shows, and it moves right band by band.
TEST_F(xterm_graphics, a_one_pixel_diagonal_stays_a_line_in_symbols) {
    test::xvfb_server x;
    if (!x.available()) GTEST_SKIP() << x.why_not();
    ASSERT_NO_FATAL_FAILURE(attach(x, {}, "symbols", ""));
    sim::dragon_client& d = *dragon_->client;
    ASSERT_TRUE(d.graphics_mode(20).ok());
    ASSERT_TRUE(d.graphics_clear(1).ok());
    ASSERT_TRUE(d.graphics_line(0, 0, 639, 479, 14).ok());
    constexpr std::uint32_t yellow = 0xFFFF55;
    std::vector<double> centres;
    const auto line_shown = [&] {
        const test::rgb_image img = xterm_->pixels();
        centres.clear();
        if (img.height < 25) return false;
        for (int band = 0; band < 25; ++band) {
            // The window is the cells exactly: a band is one row of them.
            const int y0 = img.height * band / 25, y1 = img.height * (band + 1) / 25;
            long sum = 0, n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < img.width; ++x)
                    if (img.at(x, y) == yellow) {
                        sum += x;
                        ++n;
                    }
            if (n == 0) return false;
            centres.push_back(static_cast<double>(sum) / static_cast<double>(n));
        }
        for (std::size_t i = 1; i < centres.size(); ++i)
            if (centres[i] <= centres[i - 1]) return false;
        return true;
    };
    EXPECT_TRUE(wait_until(line_shown, 20s))
        << "bands with the line: " << centres.size() << " of 25";
}

// Under tmux, sixel asked for by hand: the picture comes as symbols, and
// one line on stderr says why.
TEST(tmux_graphics, sixel_by_hand_under_tmux_draws_symbols_and_says_why) {
    if (!test::tmux_session::available()) GTEST_SKIP() << "tmux is not installed";
    temp_dir root;
    ASSERT_TRUE(root.ok());
    const fs::path home = root.path() / "home";
    fs::create_directories(home);
    const fs::path err = root.path() / "server.err";
    test::tmux_session tmux("mk-tgfx-" + std::to_string(::getpid()), root.path());
    // Only tmux's own TMUX tells the server where it runs.
    const std::string command = "exec env -u COLORTERM -u STY -u KITTY_WINDOW_ID HOME=" +
                                test::tmux_session::quote(home.string()) + " " + MIKORDA_LPT_BIN +
                                " --no-banner --graphics=sixel --link=tcp-listen:127.0.0.1:0 2>" +
                                test::tmux_session::quote(err.string());
    ASSERT_TRUE(tmux.start(command, 80, 25, "tmux-256color"));
    const auto where = test::wait_for_line(err, "listening on ", start_timeout);
    ASSERT_TRUE(where.has_value());
    const auto port = port_of(*where);
    ASSERT_TRUE(port.has_value()) << *where;
    dragon d("tcp:127.0.0.1:" + std::to_string(*port));
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_TRUE(d.client->graphics_mode(20).ok());
    ASSERT_TRUE(d.client->graphics_clear(4).ok()); // red all over
    // The pane is filled with the picture's red, in cells tmux knows.
    EXPECT_TRUE(test::tmux_session::wait_until(
        [&] {
            const auto rows = tmux.rows(true);
            return rows.size() >= 13 && rows[12].find("5;124m") != std::string::npos;
        },
        10s))
        << tmux.capture(true);
    const std::string text = text_of(err);
    std::size_t lines = 0;
    for (std::size_t at = text.find("--graphics=sixel"); at != std::string::npos;
         at = text.find("--graphics=sixel", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << text;
    EXPECT_NE(text.find("tmux does not pass sixel images on to the terminal"), std::string::npos)
        << text;
}

} // namespace
} // namespace mk::e2e
