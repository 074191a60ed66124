// scripts/run.sh as a new user runs it, in a tmux pane: with its default
// port taken by another program it picks a free one (its demo reaches this
// server, not the other), and when the demo session is over the screen
// says so and how to quit: Alt-F10 Q first, then closing the terminal, then
// the process to stop. With options that name no link (--ui=window) it
// plays the same demo, in a desktop window on a private Xvfb.
#include <gtest/gtest.h>

#include <regex>

#include "e2e_support.hpp"
#include "tmux_support.hpp"
#include "xvfb_support.hpp"

namespace mk::e2e {
namespace {

TEST(run_script, picks_a_free_port_and_says_when_the_demo_is_over) {
    if (!test::tmux_session::available()) GTEST_SKIP() << "tmux is not installed";
    temp_dir root;
    ASSERT_TRUE(root.ok());
    const fs::path home = root.path() / "home";
    fs::create_directories(home);
    busy_port taken; // listens, and never answers a Dragon
    ASSERT_NE(taken.port(), 0);

    const std::string build = fs::path(DRAGON_SIM_BIN).parent_path().string();
    const std::string command =
        "cd " + std::string(MIKORDA_SOURCE_DIR) + " && exec env HOME=" + home.string() +
        " MIKORDA_BUILD_DIR=" + build + " MIKORDA_DEMO_PORT=" + std::to_string(taken.port()) +
        " MIKORDA_DEMO_SECONDS=1 MIKORDA_DEMO_FAST=1 scripts/run.sh 2>" +
        (root.path() / "stderr").string();
    test::tmux_session session("mk-run-" + std::to_string(::getpid()), root.path());
    ASSERT_TRUE(session.start(command, 100, 30, "tmux-256color"));

    std::string pane;
    const bool over = test::tmux_session::wait_until(
        [&] {
            pane = session.capture();
            return pane.find("in another terminal.") != std::string::npos;
        },
        90s);
    const auto err = read_file(root.path() / "stderr");
    ASSERT_TRUE(over) << pane << "\nstderr: " << std::string(err.begin(), err.end());
    EXPECT_NE(pane.find("The demo session is over; the server keeps running."), std::string::npos)
        << pane;
    EXPECT_NE(pane.find("Mi-Korda demo"), std::string::npos) << "the demo never reached it";
    // The ways to quit, in the order a user at the screen takes them.
    const auto alt_f10_q = pane.find("To quit: Alt-F10 Q");
    const auto close = pane.find("close the terminal");
    const auto kill = pane.find("kill ");
    ASSERT_NE(alt_f10_q, std::string::npos) << pane;
    EXPECT_LT(alt_f10_q, close) << pane;
    EXPECT_LT(close, kill) << pane;
    std::smatch pid;
    ASSERT_TRUE(std::regex_search(pane, pid, std::regex("kill (\\d+)"))) << pane;
    const pid_t server = static_cast<pid_t>(std::stol(pid[1].str()));
    const std::string listening = std::string(err.begin(), err.end());
    EXPECT_NE(listening.find("(pid " + pid[1].str() + ")"), std::string::npos)
        << "the named process is not the server: " << listening;
    EXPECT_EQ(listening.find(":" + std::to_string(taken.port()) + " "), std::string::npos)
        << "the server took the busy port: " << listening;
    ASSERT_EQ(::kill(server, SIGTERM), 0);
    EXPECT_TRUE(test::tmux_session::wait_until([&] { return ::kill(server, 0) != 0; }, 5s) ||
                session.display("#{pane_dead}") == "1")
        << "the server did not stop on SIGTERM";
}

// An option that names no link is the demo's, not a real Dragon's: the
// server opens its window and the demo plays to its closing screen there,
// instead of the server failing on /dev/parport0.
TEST(run_script, options_that_name_no_link_play_the_demo_in_a_window) {
    test::xvfb_server x;
    if (!x.available()) GTEST_SKIP() << x.why_not();
    temp_dir root;
    ASSERT_TRUE(root.ok());
    const fs::path home = root.path() / "home";
    fs::create_directories(home);
    busy_port taken; // the scan for a free port starts at a port of its own
    ASSERT_NE(taken.port(), 0);
    const fs::path trace = root.path() / "trace.txt";
    spawn_options o{std::string(MIKORDA_SOURCE_DIR) + "/scripts/run.sh",
                    {"--ui=window", "--trace=" + trace.string()},
                    home,
                    MIKORDA_SOURCE_DIR,
                    root.path() / "stderr"};
    o.env = {"MIKORDA_BUILD_DIR=" + fs::path(DRAGON_SIM_BIN).parent_path().string(),
             "MIKORDA_DEMO_PORT=" + std::to_string(taken.port()),
             "MIKORDA_DEMO_SECONDS=0",
             "MIKORDA_DEMO_FAST=1",
             "DISPLAY=" + x.display(),
             "SDL_VIDEODRIVER=x11"};
    // run.sh ends by becoming the server, so this process is the server.
    server_process s(std::move(o));
    ASSERT_TRUE(s.started()) << s.spawn_error();
    ASSERT_FALSE(tcp_endpoint_of(s, 90s).empty()) << "it builds first";
    EXPECT_EQ(s.stderr_text().find("parport"), std::string::npos) << s.stderr_text();

    const auto trace_has = [&](const std::string& text) {
        const auto t = read_file(trace);
        return std::string(t.begin(), t.end()).find(text) != std::string::npos;
    };
    EXPECT_TRUE(wait_until([&] { return trace_has("The demo session is over"); }, 60s))
        << "the demo never reached its closing screen; stderr: " << s.stderr_text();
    EXPECT_TRUE(trace_has("read sector")) << "the demo's disk part reached the server";
    // The closing screen in the window: its title row in yellow, the way
    // to quit in light green on the fifth row (cells 8 x 19.2 pixels).
    const auto some_pixel_in = [](const test::rgb_image& img, int top, int bottom,
                                  std::uint32_t rgb) {
        for (int y = top; y < bottom; ++y)
            for (int px = 0; px < 200; ++px)
                if (img.at(px, y) == rgb) return true;
        return false;
    };
    test::rgb_image img;
    EXPECT_TRUE(wait_until(
        [&] {
            img = x.window_pixels("Mi-Korda");
            return some_pixel_in(img, 0, 19, 0xFFFF55) && some_pixel_in(img, 77, 96, 0x55FF55);
        },
        10s))
        << "window " << img.width << " x " << img.height;
    stop_cleanly(s, 5s);
}

} // namespace
} // namespace mk::e2e
