// End to end: the real server in a desktop window (--ui=window) on a
// private Xvfb, driven by a virtual Dragon; the window's pixels are read
// back from the X server with xwd and checked at known places: text cells
// in the colours the Dragon chose, in the 80 x 25, 40 x 25 and 80 x 50
// modes; a line drawn in a graphics mode, and the text back after it.
// Keys typed at the X server reach the Dragon: the keypad's editing keys
// and Ctrl+Space. Also: without a display the server stops at once with
// one line and status 2, and every way the window can go (destroyed by
// another program, its client killed, the X server killed) ends the server
// through its own shutdown with one line and status 0.
#include <gtest/gtest.h>

#include <fstream>

#include "config/config_file.hpp"
#include "config/config_info.hpp"
#include "config/config_record.hpp"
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
    server_process& start(const std::string& display, std::vector<std::string> env = {},
                          const std::string& link = "tcp-listen:127.0.0.1:0") {
        spawn_options o{MIKORDA_LPT_BIN,
                        {"--ui=window", "--no-banner", "--link=" + link},
                        home_,
                        {},
                        root_.path() / "server.err"};
        o.env = {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11"};
        o.env.insert(o.env.end(), env.begin(), env.end());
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

// Keys typed at the X server reach the Dragon through the key map as a PC
// keyboard gives them: the keypad's editing keys with NumLock off (X's
// default), alone and with Ctrl, and Ctrl+Space as the space.
TEST_F(window_e2e, keypad_editing_keys_and_ctrl_space_reach_the_dragon) {
    if (!test::xvfb_server::have_client("xdotool")) GTEST_SKIP() << "needs xdotool";
    test::xvfb_server x;
    if (!x.available()) GTEST_SKIP() << x.why_not();
    // Key numbers of the key map: 13 Insert, 14 Home, 18 Delete, 20 Up;
    // states 0 plain, 2 Ctrl.
    config_info_type config;
    config.load_defaults();
    config.keymap.keys[0][14][0] = 'H';
    config.keymap.keys[0][20][0] = 'U';
    config.keymap.keys[0][18][0] = 'D';
    config.keymap.keys[0][13][0] = 'I';
    config.keymap.keys[2][14][0] = 'h';
    const auto image = config_record::encode(config);
    std::ofstream(home_ / config_file::file_name, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    ASSERT_NO_FATAL_FAILURE(attach(x));
    std::string window;
    ASSERT_TRUE(wait_until(
        [&] {
            window = x.window_id("Mi-Korda");
            return !window.empty();
        },
        start_timeout));
    ASSERT_TRUE(x.run_client("xdotool windowfocus --sync " + window));
    ASSERT_TRUE(x.run_client("xdotool key KP_Home KP_Up KP_Delete KP_Insert ctrl+KP_Home "
                             "ctrl+space"));
    const std::string want = "HUDIh ";
    std::string got;
    wait_until(
        [&] {
            const auto keys = dragon_->client->keyboard();
            if (keys.ok()) got.append(keys.value.begin(), keys.value.end());
            return got.size() >= want.size() || !keys.ok();
        },
        10s);
    EXPECT_EQ(got, want);
    stop_cleanly(*server_, 5s);
}

// Nothing in the environment names a desktop: the server does not run on
// with a window nobody sees (SDL's offscreen driver), it stops at once.
TEST_F(window_e2e, no_desktop_named_one_line_and_status_2) {
    server_process& s = start("", {"WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "XDG_RUNTIME_DIR="});
    ASSERT_TRUE(s.started()) << s.spawn_error();
    const auto e = s.wait_exit(start_timeout);
    ASSERT_TRUE(e.has_value()) << "still running: " << s.stderr_text();
    EXPECT_TRUE(e->exited_with(2)) << e->text();
    const std::string err = s.stderr_text();
    EXPECT_TRUE(err.ends_with("mikorda-lpt: --ui=window: cannot open a window: no desktop display "
                              "(DISPLAY and WAYLAND_DISPLAY are not set)\n"))
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

// Each way the window can go behind the server's back. The server ends
// through its own shutdown: status 0, the link's notice and one line saying
// how the window went, the sector the Dragon wrote before in its image, and
// the link's socket file removed (which only the orderly shutdown does).
TEST_F(window_e2e, the_window_going_away_ends_the_server_cleanly) {
    if (!test::xvfb_server::have_client("xdotool") || !test::xvfb_server::have_client("xkill"))
        GTEST_SKIP() << "needs xdotool and xkill (x11-utils)";
    const struct {
        const char* name;
        const char* line; // after "mikorda-lpt: "
        void (*make_it_go)(test::xvfb_server& x, const std::string& window);
    } ways[] = {
        {"destroyed by another program (xdotool windowclose)",
         "the window was destroyed by another program; shutting down",
         [](test::xvfb_server& x, const std::string& w) {
             EXPECT_TRUE(x.run_client("xdotool windowclose " + w));
         }},
        {"its client killed (xkill -id)", "the connection to the display was lost; shutting down",
         [](test::xvfb_server& x, const std::string& w) {
             EXPECT_TRUE(x.run_client("xkill -id " + w));
         }},
        {"the X server killed", "the connection to the display was lost; shutting down",
         [](test::xvfb_server& x, const std::string&) { x.kill_server(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        test::xvfb_server x;
        if (!x.available()) GTEST_SKIP() << x.why_not();
        const fs::path socket = root_.path() / "link.sock";
        server_process& s = start(x.display(), {}, "unix-listen:" + socket.string());
        ASSERT_TRUE(s.started()) << s.spawn_error();
        ASSERT_TRUE(s.wait_for_stderr("listening on ", start_timeout)) << s.stderr_text();
        dragon d("unix:" + socket.string());
        ASSERT_TRUE(d.ok()) << d.error;
        const std::vector<std::uint8_t> sector(256, 0xA5);
        const auto w = d.client->write_sector(0, 3, sector);
        ASSERT_TRUE(w.ok()) << w.error;
        ASSERT_EQ(w.value, reply_status::done);
        std::string window;
        ASSERT_TRUE(wait_until(
            [&] {
                window = x.window_id("Mi-Korda");
                return !window.empty();
            },
            start_timeout));

        way.make_it_go(x, window);
        const auto e = s.wait_exit(10s);
        ASSERT_TRUE(e.has_value()) << "still running: " << s.stderr_text();
        EXPECT_TRUE(e->exited_with(0)) << e->text() << "; stderr: " << s.stderr_text();
        const std::string err = s.stderr_text();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
        EXPECT_TRUE(err.ends_with(std::string("mikorda-lpt: ") + way.line + "\n")) << err;
        EXPECT_FALSE(fs::exists(socket)) << "the link's socket file is left behind";
        const auto image = read_file(home_ / "mi_korda" / "HDISK0.BIN");
        ASSERT_GE(image.size(), 4 * sector.size());
        EXPECT_TRUE(std::equal(sector.begin(), sector.end(), image.begin() + 3 * 256));
        server_.reset();
    }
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
