// scripts/run.sh as a new user runs it, in a tmux pane: with its default
// port taken by another program it picks a free one (its demo reaches this
// server, not the other), and when the demo session is over the screen
// says so and names the process to stop.
#include <gtest/gtest.h>

#include <regex>

#include "e2e_support.hpp"
#include "tmux_support.hpp"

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
            return pane.find("To quit:") != std::string::npos;
        },
        90s);
    const auto err = read_file(root.path() / "stderr");
    ASSERT_TRUE(over) << pane << "\nstderr: " << std::string(err.begin(), err.end());
    EXPECT_NE(pane.find("The demo session is over; the server keeps running."), std::string::npos)
        << pane;
    EXPECT_NE(pane.find("Mi-Korda demo"), std::string::npos) << "the demo never reached it";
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

} // namespace
} // namespace mk::e2e
