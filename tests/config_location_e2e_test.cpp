// End to end: where the settings live, as a Dragon owner meets it at home.
// The server runs in a tmux pane, started in one directory without MIKORDA
// and without a configuration file; the user changes a setting and chooses
// Config -> Save Config, quits, and starts the server again from another
// directory: the saved file is the one read, the notice names it, and the
// virtual Dragon sees the setting kept. Names typed into the file prompts
// are taken from the start directory too, and one that does not open is
// told on stderr by its full path and the reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/config_file.hpp"
#include "config/config_info.hpp"
#include "config/config_record.hpp"
#include "e2e_support.hpp"
#include "tmux_support.hpp"

namespace mk::e2e {
namespace {

using test::tmux_session;
constexpr auto start_timeout = 10s;

class config_location_e2e : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!tmux_session::available()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_TRUE(root_.ok());
        home_ = root_.path() / "home";
        first_ = root_.path() / "first";
        second_ = root_.path() / "second";
        for (const fs::path& d : {home_, first_, second_})
            fs::create_directories(d);
        session_ = std::make_unique<tmux_session>("mk-cfgloc-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(++serial()),
                                                  root_.path());
    }
    void TearDown() override {
        if (session_) session_->kill_server();
    }

    // mikorda-lpt in the pane, started in dir with its banner, its stderr
    // into a file (or left on the pane's terminal); the shell writes the
    // exit status into a file once it ends.
    void start_in_pane(const fs::path& dir, bool stderr_on_pane = false) {
        const std::string command =
            "cd " + tmux_session::quote(dir.string()) +
            " && env -u MIKORDA HOME=" + tmux_session::quote(home_.string()) + " " +
            MIKORDA_LPT_BIN + " --link=tcp-listen:127.0.0.1:0 --ui=terminal" +
            (stderr_on_pane ? std::string() : " 2>" + tmux_session::quote(stderr_file().string())) +
            "; echo $? > " + tmux_session::quote(status_file().string()) + "; sleep 60";
        ASSERT_TRUE(session_->start(command, 100, 30, "tmux-256color"));
    }
    fs::path stderr_file() const { return root_.path() / "pane.err"; }
    fs::path status_file() const { return root_.path() / "status"; }
    std::string pane_stderr() const {
        const auto b = read_file(stderr_file());
        return {b.begin(), b.end()};
    }
    std::string diagnosis() const {
        return "pane:\n" + session_->capture() + "\nserver stderr:\n" + pane_stderr();
    }
    bool shows(const std::string& text) const {
        const auto rows = session_->rows();
        return std::any_of(rows.begin(), rows.end(),
                           [&](const std::string& r) { return r.find(text) != std::string::npos; });
    }
    ::testing::AssertionResult wait_for(const std::string& text, bool gone = false) const {
        if (tmux_session::wait_until([&] { return shows(text) != gone; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << (gone ? "still shown: " : "not shown: ") << text << "\n"
               << diagnosis();
    }
    // Past the banner and the missing-file notice, to the " Ready." line.
    void pass_the_banner() {
        ASSERT_TRUE(wait_for("Press A Key to Continue"));
        ASSERT_TRUE(session_->send_keys("x"));
        ASSERT_TRUE(wait_for("Mi-Korda Config File Not Found"));
        ASSERT_TRUE(wait_for(" Ready."));
        ASSERT_TRUE(wait_for("Mi-Korda Config File Not Found", true));
    }
    // File -> Import Text with a name that is not there, to its message box.
    void import_missing_file() {
        ASSERT_TRUE(session_->send_keys("M-F10"));
        ASSERT_TRUE(wait_for(" Mi-Korda Main Menu "));
        ASSERT_TRUE(session_->send_keys("f"));
        ASSERT_TRUE(wait_for(" Import Text "));
        ASSERT_TRUE(session_->send_keys("i"));
        ASSERT_TRUE(wait_for("Import Filename : "));
        ASSERT_TRUE(session_->send_keys("missing.txt Enter"));
        ASSERT_TRUE(wait_for("File Not Found"));
    }
    void quit() {
        ASSERT_TRUE(session_->send_keys("M-F10"));
        ASSERT_TRUE(wait_for(" Mi-Korda Main Menu "));
        ASSERT_TRUE(session_->send_keys("q"));
        std::string status;
        ASSERT_TRUE(tmux_session::wait_until([&] {
            status.clear();
            std::ifstream(status_file()) >> status;
            return !status.empty();
        })) << diagnosis();
        EXPECT_EQ(status, "0") << diagnosis();
    }

    static int& serial() {
        static int n = 0;
        return n;
    }

    temp_dir root_;
    fs::path home_, first_, second_;
    std::unique_ptr<tmux_session> session_;
};

TEST_F(config_location_e2e, settings_saved_in_one_start_directory_are_kept_from_another) {
    ASSERT_NO_FATAL_FAILURE(start_in_pane(first_));
    ASSERT_NO_FATAL_FAILURE(pass_the_banner());

    // Config -> Settings: two hard disks; Esc keeps the value for the run.
    ASSERT_TRUE(session_->send_keys("M-F10"));
    ASSERT_TRUE(wait_for(" Mi-Korda Main Menu "));
    ASSERT_TRUE(session_->send_keys("c"));
    ASSERT_TRUE(wait_for(" Save Config "));
    ASSERT_TRUE(session_->send_keys("s"));
    ASSERT_TRUE(wait_for("Hard Disks Mounted      : 1"));
    ASSERT_TRUE(session_->send_keys("Down Enter"));
    ASSERT_TRUE(wait_for("Hard Disks to Mount : "));
    ASSERT_TRUE(session_->send_keys("2 Enter"));
    ASSERT_TRUE(wait_for("Hard Disks Mounted      : 2"));
    ASSERT_TRUE(session_->send_keys("Escape"));
    ASSERT_TRUE(wait_for(" Mi-Korda Configuration ", true));
    EXPECT_FALSE(fs::exists(home_ / "mi_korda" / config_file::file_name))
        << "saved before Save Config";

    // Config -> Save Config: into the user directory, ~/mi_korda/.
    ASSERT_TRUE(session_->send_keys("M-F10"));
    ASSERT_TRUE(wait_for(" Mi-Korda Main Menu "));
    ASSERT_TRUE(session_->send_keys("c"));
    ASSERT_TRUE(wait_for(" Save Config "));
    ASSERT_TRUE(session_->send_keys("d"));
    const fs::path saved = home_ / "mi_korda" / config_file::file_name;
    ASSERT_TRUE(tmux_session::wait_until([&] { return fs::exists(saved); })) << diagnosis();
    config_info_type expected;
    expected.load_defaults();
    expected.hard_drives = 2;
    const auto image = config_record::encode(expected);
    EXPECT_EQ(read_file(saved), std::vector<std::uint8_t>(image.begin(), image.end()));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(pane_stderr().find("settings read from"), std::string::npos) << pane_stderr();

    // Started again from another directory, still without MIKORDA.
    spawn_options o{MIKORDA_LPT_BIN,
                    {"--ui=headless", "--no-banner", "--link=tcp-listen:127.0.0.1:0"},
                    home_,
                    second_,
                    root_.path() / "second.err"};
    server_process again(std::move(o));
    ASSERT_TRUE(again.started()) << again.spawn_error();
    const auto notice = again.wait_for_stderr("mikorda-lpt: settings read from ", start_timeout);
    ASSERT_TRUE(notice.has_value()) << again.stderr_text();
    EXPECT_EQ(*notice, saved.string());
    const std::string endpoint = tcp_endpoint_of(again, start_timeout);
    ASSERT_FALSE(endpoint.empty());
    dragon d(endpoint);
    ASSERT_TRUE(d.ok()) << d.error;
    const auto second_disk = d.client->read_sector(1, 0, 256);
    ASSERT_TRUE(second_disk.ok()) << second_disk.error;
    EXPECT_EQ(second_disk.value.status, reply_status::done)
        << "the second hard disk is not mounted";
    stop_cleanly(again);
    EXPECT_FALSE(fs::exists(second_ / config_file::file_name));
}

TEST_F(config_location_e2e, file_prompt_names_are_taken_from_the_start_directory) {
    ASSERT_NO_FATAL_FAILURE(start_in_pane(first_));
    ASSERT_NO_FATAL_FAILURE(pass_the_banner());

    // File -> Import Text with a name that is not there: the message box,
    // and the line on stderr naming where it was looked for.
    ASSERT_NO_FATAL_FAILURE(import_missing_file());
    const std::string told = "mikorda-lpt: cannot open " + (first_ / "missing.txt").string() +
                             " (Import Filename): No such file or directory\n";
    EXPECT_TRUE(tmux_session::wait_until([&] {
        return pane_stderr().find(told) != std::string::npos;
    })) << diagnosis();
    ASSERT_TRUE(wait_for("File Not Found", true));

    // File -> Capture with a relative name: the log is made beside where
    // the program was started, not on drive C:.
    ASSERT_TRUE(session_->send_keys("M-F10"));
    ASSERT_TRUE(wait_for(" Mi-Korda Main Menu "));
    ASSERT_TRUE(session_->send_keys("f"));
    ASSERT_TRUE(wait_for(" Capture "));
    ASSERT_TRUE(session_->send_keys("c"));
    ASSERT_TRUE(wait_for("Capture filename : "));
    ASSERT_TRUE(session_->send_keys("cap.log Enter"));
    ASSERT_TRUE(wait_for("Capture filename : ", true));
    EXPECT_TRUE(tmux_session::wait_until([&] { return fs::exists(first_ / "cap.log"); }))
        << diagnosis();
    EXPECT_FALSE(fs::exists(home_ / "cap.log"));
    ASSERT_NO_FATAL_FAILURE(quit());
}

// With stderr on the terminal the program draws on, a line for stderr waits
// until the program has given the terminal back: it never lands on the
// screen being shown, and it is there to be read afterwards.
TEST_F(config_location_e2e, stderr_lines_wait_while_the_screen_is_shown) {
    ASSERT_NO_FATAL_FAILURE(start_in_pane(first_, true));
    ASSERT_NO_FATAL_FAILURE(pass_the_banner());
    ASSERT_NO_FATAL_FAILURE(import_missing_file());
    ASSERT_TRUE(wait_for("File Not Found", true));
    // The box is gone and the screen is whole: the menu bar, " Ready.", and
    // no part of the line anywhere.
    ASSERT_TRUE(wait_for(" Ready."));
    EXPECT_FALSE(shows("No such file")) << diagnosis();
    EXPECT_FALSE(shows("missing.txt")) << diagnosis();
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(wait_for("mikorda-lpt: cannot open " + (first_ / "missing.txt").string()))
        << "the line is written once the terminal is given back";
}

} // namespace
} // namespace mk::e2e
