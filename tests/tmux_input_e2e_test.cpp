// End to end: the whole server (mikorda-lpt, terminal front-end) runs in a
// detached tmux pane with its link on a Unix socket, and what the terminal
// sends reaches it as the user meant it:
//  - a large paste into the pane leaves the link its turn: the Dragon's
//    requests are answered while the paste is still being read (the
//    paste-flood test measures the same on a terminal of its own, and
//    SIGTERM in the middle of it);
//  - a mouse press with no motion report before it starts the marking on
//    its own cell;
//  - no pointer cell is drawn before the mouse has reported.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.hpp"
#include "config/config_info.hpp"
#include "config/config_record.hpp"
#include "e2e_support.hpp"
#include "tmux_support.hpp"

namespace {

namespace fs = std::filesystem;
using mk::test::tmux_session;
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

// The paste: tokens of eight decimal digits and a space, each the offset of
// its first digit, so any bytes the Dragon receives say where in the paste
// the server was reading when it took them.
constexpr std::size_t token_size = 9;

std::string paste_text(std::size_t bytes) {
    std::string text;
    text.reserve(bytes);
    char token[16];
    while (text.size() + token_size <= bytes) {
        std::snprintf(token, sizeof token, "%08zu ", text.size());
        text += token;
    }
    return text;
}

// The largest offset the reply shows, or nothing. A token only counts when
// the one after it is its successor: keys dropped on a full keyboard buffer
// can splice two tokens into something that looks like one.
std::optional<std::size_t> paste_offset(const std::vector<std::uint8_t>& reply) {
    std::vector<std::pair<std::size_t, std::size_t>> tokens; // position in reply, value
    for (std::size_t i = 0; i + token_size <= reply.size(); ++i) {
        if (i > 0 && reply[i - 1] != ' ') continue;
        bool digits = reply[i + token_size - 1] == ' ';
        std::size_t value = 0;
        for (std::size_t k = 0; k + 1 < token_size && digits; ++k) {
            const std::uint8_t c = reply[i + k];
            digits = c >= '0' && c <= '9';
            value = value * 10 + static_cast<std::size_t>(c - '0');
        }
        if (digits) tokens.emplace_back(i, value);
    }
    std::optional<std::size_t> best;
    for (std::size_t t = 0; t + 1 < tokens.size(); ++t) {
        const bool adjacent = tokens[t + 1].first == tokens[t].first + token_size;
        if (adjacent && tokens[t + 1].second == tokens[t].second + token_size)
            best = std::max(best.value_or(0), tokens[t + 1].second);
    }
    return best;
}

// An X10 mouse report (what tmux-256color's kmous names): button code, then
// the 0-based cell, each sent as value + 32 (cells from 1).
std::string x10_report(int code, int col, int row) {
    char hex[64];
    std::snprintf(hex, sizeof hex, "-H 1b 5b 4d %02x %02x %02x", code + 32, col + 33, row + 33);
    return hex;
}

// The row (0-based) of the pane that shows text, or -1.
int row_of(const std::vector<std::string>& rows, const std::string& text) {
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].find(text) != std::string::npos) return static_cast<int>(r);
    return -1;
}

class tmux_input_e2e : public mk::test::tmux_server_test {
  protected:
    tmux_input_e2e() : tmux_server_test("mk-in") {}

    void SetUp() override {
        tmux_server_test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        config_dir_ = dir_ / "config";
        fs::create_directories(config_dir_);
        mk::config_info_type config;
        config.load_defaults();
        const auto image = mk::config_record::encode(config);
        std::ofstream(config_dir_ / mk::config_file::file_name, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
    }

    void TearDown() override {
        dragon_.reset();
        tmux_server_test::TearDown();
    }

    // Starts the server in the pane and connects the Dragon to it.
    void start_server() {
        const fs::path link = dir_ / "link";
        const std::string command =
            "cd " + tmux_session::quote(home_.string()) +
            " && exec env HOME=" + tmux_session::quote(home_.string()) +
            " MIKORDA=" + tmux_session::quote(config_dir_.string()) + " " + MIKORDA_LPT_BIN +
            " --link=unix-listen:" + tmux_session::quote(link.string()) +
            " --no-banner --ui=terminal 2>" + tmux_session::quote(stderr_file().string());
        ASSERT_TRUE(session_->start(command, 100, 30, "tmux-256color"));
        dragon_ = std::make_unique<mk::e2e::dragon>("unix:" + link.string());
        ASSERT_TRUE(dragon_->ok()) << dragon_->error << "\n" << diagnosis();
        ASSERT_TRUE(tmux_session::wait_until([&] {
            return row_of(session_->rows(), " Ready.") >= 0;
        })) << diagnosis();
    }

    mk::sim::dragon_client& client() { return *dragon_->client; }

    // Pastes text into the pane as tmux does for its paste-buffer command:
    // tmux writes it to the terminal as fast as the program reads it.
    void paste(const std::string& text) {
        const fs::path file = dir_ / "paste.txt";
        std::ofstream(file, std::ios::binary) << text;
        ASSERT_EQ(session_->run("load-buffer -b big " + tmux_session::quote(file.string())), 0);
        ASSERT_EQ(session_->run("paste-buffer -d -b big -t " + std::string(tmux_session::name)), 0);
    }

    fs::path config_dir_;
    std::unique_ptr<mk::e2e::dragon> dragon_;
};

// While a paste of a megabyte flows into the terminal, the Dragon's keyboard
// requests are answered with what is being read at that moment: a first
// reply from the first half of the paste, and later ones from its second
// half. Reading the terminal until it has nothing more answered the first
// request only after the whole paste, with its first few hundred bytes.
TEST_F(tmux_input_e2e, the_link_is_answered_while_a_large_paste_is_read) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    const std::size_t size = 1 << 20;
    ASSERT_NO_FATAL_FAILURE(paste(paste_text(size)));
    std::vector<std::size_t> offsets; // of each reply that showed one, in order
    std::string error;
    const auto started = steady::now();
    const bool second_half = tmux_session::wait_until(
        [&] {
            const auto r = client().keyboard();
            if (!r.ok()) {
                error = r.error;
                return true;
            }
            if (const auto at = paste_offset(r.value)) offsets.push_back(*at);
            return !offsets.empty() && offsets.back() >= size / 2;
        },
        30s);
    const auto took = steady::now() - started;
    ASSERT_TRUE(error.empty()) << error << "\n" << diagnosis();
    ASSERT_TRUE(second_half) << offsets.size() << " replies with paste text, the last from "
                             << (offsets.empty() ? 0 : offsets.back()) << "\n"
                             << diagnosis();
    ASSERT_GE(offsets.size(), 2u);
    EXPECT_LT(offsets.front(), size / 2) << "the first reply waited for the paste to be read";
    // Other requests get their turn as well: the clock, mid-paste.
    EXPECT_TRUE(client().read_clock().ok()) << diagnosis();
    std::printf("paste of %zu bytes: %zu replies with paste text, the half read after %lld ms\n",
                size, offsets.size(),
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

// A press with no motion report before it (the first mouse report after
// start-up, as from a terminal that reports motion only with a button
// held) starts the marking on the pressed cell: the drag lights the cells
// from there, and Copy then Paste hand exactly them to the Dragon.
TEST_F(tmux_input_e2e, a_press_without_a_motion_report_starts_the_marking_on_its_cell) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_TRUE(client().send_text("HELLO WORLD").ok());
    int row = -1;
    ASSERT_TRUE(tmux_session::wait_until([&] {
        row = row_of(session_->rows(), "HELLO WORLD");
        return row >= 0;
    })) << diagnosis();
    // Each report is handled before the next is sent: two queries answered
    // mean the main loop's pass that saw it has ended.
    const auto passes_done = [&] {
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(client().query().ok());
    };
    const std::string before = session_->rows(true)[static_cast<std::size_t>(row)];
    ASSERT_TRUE(session_->send_keys(x10_report(0, 6, row))); // left press on W
    passes_done();
    ASSERT_TRUE(session_->send_keys(x10_report(32, 9, row))); // drag to L: W O R lit
    ASSERT_TRUE(tmux_session::wait_until([&] {
        return session_->rows(true)[static_cast<std::size_t>(row)] != before;
    })) << diagnosis();
    passes_done();
    ASSERT_TRUE(session_->send_keys(x10_report(3, 9, row))); // release
    passes_done();
    const auto menu = [&](const char* pull_down, const char* entry) {
        ASSERT_TRUE(session_->send_keys("M-F10"));
        ASSERT_TRUE(tmux_session::wait_until([&] { return row_of(session_->rows(), "Quit") >= 0; }))
            << diagnosis();
        ASSERT_TRUE(session_->send_keys(pull_down));
        ASSERT_TRUE(session_->send_keys(entry));
        ASSERT_TRUE(tmux_session::wait_until([&] { return row_of(session_->rows(), "Quit") < 0; }))
            << diagnosis();
    };
    menu("e", "c"); // Copy
    menu("e", "p"); // Paste
    const std::vector<std::uint8_t> expected = {'W', 'O', 'R', 'L', '\r', '\n'};
    std::vector<std::uint8_t> got;
    tmux_session::wait_until([&] {
        const auto r = client().keyboard();
        if (r.ok()) got.insert(got.end(), r.value.begin(), r.value.end());
        return !r.ok() || got.size() >= expected.size();
    });
    EXPECT_EQ(got, expected) << diagnosis();
}

// The pane's rows as tmux shows them, colours and attributes included.
// Before any mouse report the middle of the screen, where a reset parks the
// pointer, shows no pointer cell; the first report draws it on its own cell.
TEST_F(tmux_input_e2e, no_pointer_cell_before_the_first_mouse_report) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    // Passes of the main loop have run and presented the screen.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(client().query().ok());
    const std::vector<std::string> blank = session_->rows(true);
    ASSERT_GT(blank.size(), 13u);
    EXPECT_EQ(blank[12], blank[14]) << "row 13 is as blank as row 15:\n" << session_->capture(true);
    ASSERT_TRUE(session_->send_keys(x10_report(35, 20, 14))); // a move onto row 15
    ASSERT_TRUE(tmux_session::wait_until([&] { return session_->rows(true)[14] != blank[14]; }))
        << "the pointer was not drawn where the mouse is\n"
        << session_->capture(true);
    EXPECT_EQ(session_->rows(true)[12], blank[12]) << "nothing left in the middle";
}

} // namespace
