// End to end: the real server in a desktop window (--ui=window) on a
// private Xvfb, driven by a virtual Dragon; the window's pixels are read
// back from the X server with xwd and checked at known places: text cells
// in the colours the Dragon chose, in the 80 x 25, 40 x 25 and 80 x 50
// modes; a line drawn in a graphics mode, and the text back after it.
// Also: without a display the server stops at once with one line and
// status 2.
#include <gtest/gtest.h>

#include "dragon_sim/dragon_client.hpp"
#include "e2e_support.hpp"
#include "xvfb_support.hpp"

namespace mk::e2e {
namespace {

constexpr auto start_timeout = 10s;

class window_e2e : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root_.ok());
        home_ = root_.path() / "home";
        fs::create_directories(home_);
    }
    server_process& start(const std::string& display) {
        spawn_options o{MIKORDA_LPT_BIN,
                        {"--ui=window", "--no-banner", "--link=tcp-listen:127.0.0.1:0"},
                        home_,
                        {},
                        root_.path() / "server.err"};
        o.env = {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11"};
        server_ = std::make_unique<server_process>(std::move(o));
        return *server_;
    }

    // Starts the server in a window on x and connects the Dragon to it.
    void attach(test::xvfb_server& x) {
        server_process& s = start(x.display());
        ASSERT_TRUE(s.started()) << s.spawn_error();
        const std::string endpoint = tcp_endpoint_of(s, start_timeout);
        ASSERT_FALSE(endpoint.empty());
        dragon_ = std::make_unique<dragon>(endpoint);
        ASSERT_TRUE(dragon_->ok()) << dragon_->error;
    }

    temp_dir root_;
    fs::path home_;
    std::unique_ptr<server_process> server_;
    std::unique_ptr<dragon> dragon_;
};

constexpr std::uint32_t yellow = 0xFFFF55, blue = 0x0000AA;

struct pixel_case {
    const char* name;
    int x, y;
    std::uint32_t rgb;
};

TEST_F(window_e2e, dragon_text_in_its_colours_in_every_text_mode) {
    test::xvfb_server x;
    if (!x.available()) GTEST_SKIP() << x.why_not();
    ASSERT_NO_FATAL_FAILURE(attach(x));
    server_process& s = *server_;
    sim::dragon_client& dragon = *dragon_->client;

    const struct {
        const char* name;
        std::uint8_t mode; // request 30
        std::vector<pixel_case> pixels;
    } modes[] = {
        // 640 x 400 shown as 640 x 480: cells 8 wide, 19.2 high.
        {"80 x 25",
         1,
         {{"full block", 4, 9, yellow},
          {"H's stem", 8 + 1, 8, yellow},
          {"H's gap", 8 + 3, 4, blue},
          {"blank after", 16 + 4, 9, blue},
          {"second row", 4, 19 + 9, blue}}},
        // Cells 16 wide.
        {"40 x 25",
         0,
         {{"full block, left half", 4, 9, yellow},
          {"its right half", 12, 9, yellow},
          {"H's stem", 16 + 2, 8, yellow},
          {"H's gap", 16 + 7, 4, blue}}},
        // 640 x 450 shown as 640 x 480: cells 8 wide, 9.6 high.
        {"80 x 50",
         2,
         {{"full block", 4, 4, yellow},
          {"row below", 4, 9 + 4, blue},
          {"H's stem", 8 + 1, 4, yellow}}},
    };
    ASSERT_TRUE(dragon.set_colours(14, 1).ok());
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(dragon.set_text_mode(m.mode).ok()); // clears in the colours set
        ASSERT_TRUE(dragon.send_text("\xDBH").ok());
        test::rgb_image img;
        const auto shows = [&] {
            img = x.window_pixels("Mi-Korda");
            for (const auto& p : m.pixels)
                if (img.at(p.x, p.y) != p.rgb) return false;
            return true;
        };
        EXPECT_TRUE(wait_until(shows, 10s)) << "window " << img.width << " x " << img.height;
        for (const auto& p : m.pixels)
            EXPECT_EQ(img.at(p.x, p.y), p.rgb) << p.name;
    }
    stop_cleanly(s, 5s);
}

// A line drawn in graphics mode 20 (640 x 480, shown one to one), then the
// text screen back exactly after mode 0.
TEST_F(window_e2e, a_drawn_line_then_the_text_screen_back_after_mode_0) {
    test::xvfb_server x;
    if (!x.available()) GTEST_SKIP() << x.why_not();
    ASSERT_NO_FATAL_FAILURE(attach(x));
    server_process& s = *server_;
    sim::dragon_client& dragon = *dragon_->client;
    ASSERT_TRUE(dragon.set_colours(14, 1).ok());
    ASSERT_TRUE(dragon.set_text_mode(1).ok());
    // Off the top-left cell, where the mouse pointer shows again after graphics.
    ASSERT_TRUE(dragon.send_text("x\xDBH").ok());
    test::rgb_image img;
    const auto window_shows = [&](const std::vector<pixel_case>& pixels) {
        return wait_until(
            [&] {
                img = x.window_pixels("Mi-Korda");
                for (const auto& p : pixels)
                    if (img.at(p.x, p.y) != p.rgb) return false;
                return true;
            },
            10s);
    };
    const std::vector<pixel_case> text = {{"full block", 8 + 4, 9, yellow},
                                          {"H's stem", 16 + 1, 8, yellow},
                                          {"H's gap", 16 + 3, 4, blue}};
    ASSERT_TRUE(window_shows(text)) << "the text before graphics";

    constexpr std::uint32_t light_red = 0xFF5555, black = 0x000000;
    ASSERT_TRUE(dragon.graphics_mode(20).ok());
    ASSERT_TRUE(dragon.graphics_line(0, 100, 639, 100, 12).ok());
    EXPECT_TRUE(window_shows({{"on the line", 320, 100, light_red},
                              {"its left end", 0, 100, light_red},
                              {"above it", 320, 99, black},
                              {"below it", 320, 101, black}}))
        << "window " << img.width << " x " << img.height;
    const auto pixel = dragon.read_pixel(320, 100);
    ASSERT_TRUE(pixel.ok()) << pixel.error;
    EXPECT_EQ(pixel.value, 12);

    ASSERT_TRUE(dragon.graphics_mode(0).ok());
    EXPECT_TRUE(window_shows(text)) << "the text screen as it was";
    stop_cleanly(s, 5s);
}

TEST_F(window_e2e, without_a_display_one_line_and_status_2) {
    server_process& s = start(":9999");
    ASSERT_TRUE(s.started()) << s.spawn_error();
    const auto e = s.wait_exit(start_timeout);
    ASSERT_TRUE(e.has_value()) << "still running";
    EXPECT_TRUE(e->exited_with(2)) << e->text();
    // The link's notice (where to attach the Dragon) comes first, as with
    // every front-end; then the one line of the error.
    const std::string err = s.stderr_text();
    ASSERT_TRUE(err.ends_with("\n")) << err;
    const std::string last = err.substr(err.rfind('\n', err.size() - 2) + 1);
    EXPECT_TRUE(last.starts_with("mikorda-lpt: --ui=window: cannot open a window: ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

} // namespace
} // namespace mk::e2e
