// Test helpers: a private tmux server (its own -L socket) with one detached
// session of a fixed size, for end-to-end tests of programs that draw on a
// terminal. Keys go in with send-keys; capture-pane shows what was drawn.
// Waits poll with a deadline instead of sleeping fixed times. And the
// fixture of the tests that run the server in such a pane: a scratch
// directory, the tmux server named after the test, the Dragon's connection,
// and waits on what the pane shows.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dragon_sim/dragon_client.hpp"
#include "dragon_sim/stream_connection.hpp"
#include "e2e_support.hpp"
#include "temp_dir.hpp"

namespace mk::test {

class tmux_session {
  public:
    static bool available() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

    // Single-quoted for the shell (the text must hold no single quote).
    static std::string quote(const std::string& s) { return "'" + s + "'"; }

    // socket: a name unique to this test; work_dir holds tmux.conf.
    tmux_session(std::string socket, std::filesystem::path work_dir)
        : socket_(std::move(socket)), work_dir_(std::move(work_dir)) {}
    ~tmux_session() { kill_server(); }
    tmux_session(const tmux_session&) = delete;
    tmux_session& operator=(const tmux_session&) = delete;

    // Starts `command` in a detached cols x rows session whose TERM is term.
    // The pane stays after the command ends, so its last screen can be seen.
    bool start(const std::string& command, int cols, int rows, const std::string& term) {
        const std::filesystem::path conf = work_dir_ / "tmux.conf";
        std::ofstream(conf) << "set -g default-terminal \"" << term << "\"\n"
                            << "set -g remain-on-exit on\n"
                            << "set -g status off\n";
        started_ = run("-f " + quote(conf.string()) + " new-session -d -x " + std::to_string(cols) +
                       " -y " + std::to_string(rows) + " -s " + name + " " + quote(command)) == 0;
        if (started_) socket_path_ = output("display -p '#{socket_path}'");
        while (!socket_path_.empty() && socket_path_.back() == '\n')
            socket_path_.pop_back();
        return started_;
    }

    // Ends the tmux server (its panes get SIGHUP) and removes its socket,
    // which tmux leaves behind.
    void kill_server() {
        if (started_) run("kill-server >/dev/null 2>&1");
        started_ = false;
        if (!socket_path_.empty()) {
            std::error_code ec;
            std::filesystem::remove(socket_path_, ec);
            socket_path_.clear();
        }
    }

    int run(const std::string& args) const {
        return std::system(("tmux -L " + socket_ + " " + args).c_str());
    }
    std::string output(const std::string& args) const {
        std::string out;
        FILE* p = popen(("tmux -L " + socket_ + " " + args + " 2>/dev/null").c_str(), "r");
        if (p == nullptr) return out;
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
        return out;
    }

    bool send_keys(const std::string& keys) const {
        return run("send-keys -t " + target() + " " + keys) == 0;
    }
    bool resize(int cols, int rows) const {
        return run("resize-window -t " + target() + " -x " + std::to_string(cols) + " -y " +
                   std::to_string(rows)) == 0;
    }
    // A format expanded for the session's window, e.g. "#{window_bell_flag}".
    std::string display(const std::string& format) const {
        std::string s = output("display -p -t " + target() + " " + quote(format));
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        return s;
    }

    // The pane as text (tmux drops trailing blanks of each row); with
    // escapes, the colours and attributes as SGR sequences too.
    std::string capture(bool escapes = false) const {
        return output(std::string("capture-pane -p ") + (escapes ? "-e " : "") + "-t " + target());
    }
    std::vector<std::string> rows(bool escapes = false) const {
        std::vector<std::string> out;
        std::string row;
        for (char c : capture(escapes)) {
            if (c == '\n') {
                out.push_back(row);
                row.clear();
            } else {
                row += c;
            }
        }
        return out;
    }

    // Polls every 10 ms until done() is true or timeout passes.
    static bool wait_until(const std::function<bool()>& done,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    static constexpr const char* name = "e2e";

  private:
    std::string target() const { return name; }

    std::string socket_;
    std::filesystem::path work_dir_;
    std::string socket_path_;
    bool started_ = false;
};

// A test with the server in a tmux pane. Each test gets a fresh directory
// (dir_) holding tmux.conf, the server's stderr, its exit status and the
// server's home (home_), and a tmux server of its own, named after the
// fixture's socket prefix, the test process and a serial number. Skipped
// where tmux is not installed. The Dragon, once connected, is gone before
// the tmux server is ended, and the directory goes last.
class tmux_server_test : public ::testing::Test {
  private:
    temp_dir scratch_{"mk-tmux"}; // first made, last removed
    std::string socket_prefix_;

  protected:
    explicit tmux_server_test(std::string socket_prefix)
        : socket_prefix_(std::move(socket_prefix)) {}

    void SetUp() override {
        if (!tmux_session::available()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_TRUE(scratch_.ok());
        static int serial = 0;
        const std::string socket =
            socket_prefix_ + "-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        dir_ = scratch_.path();
        home_ = dir_ / "home";
        std::filesystem::create_directories(home_);
        session_ = std::make_unique<tmux_session>(socket, dir_);
    }
    void TearDown() override {
        client_.reset();
        link_.close();
        if (session_) session_->kill_server();
    }

    // The shell command that runs the server with its banner, without
    // MIKORDA, on link_spec; the shell writes the exit status into
    // status_file() once the server ends, and keeps the pane alive (a dead
    // pane no longer reports the terminal modes the program left).
    std::string banner_server_command(const std::string& link_spec) const {
        return "cd " + tmux_session::quote(home_.string()) +
               " && env -u MIKORDA HOME=" + tmux_session::quote(home_.string()) + " " +
               MIKORDA_LPT_BIN + " --link=" + link_spec + " --ui=terminal 2>" +
               tmux_session::quote(stderr_file().string()) + "; echo $? > " +
               tmux_session::quote(status_file().string()) + "; sleep 60";
    }

    // The Dragon connected over loopback TCP to port (retried while the
    // server starts).
    void connect_tcp(std::uint16_t port) {
        auto connected = e2e::connect_dragon("tcp:127.0.0.1:" + std::to_string(port));
        ASSERT_TRUE(connected.ok()) << connected.error << "\n" << diagnosis();
        link_ = std::move(connected.value);
        client_ = std::make_unique<sim::dragon_client>(link_);
    }

    std::filesystem::path stderr_file() const { return dir_ / "stderr"; }
    std::filesystem::path status_file() const { return dir_ / "status"; }

    // The pane and the server's stderr, for a failure's message.
    std::string diagnosis() const {
        std::ifstream err(stderr_file());
        std::stringstream text;
        text << err.rdbuf();
        return "pane:\n" + session_->capture() + "\nserver stderr:\n" + text.str();
    }

    bool shows(const std::string& text) const {
        const auto rows = session_->rows();
        return std::any_of(rows.begin(), rows.end(),
                           [&](const std::string& r) { return r.find(text) != std::string::npos; });
    }
    // Waits until every text is on the screen (or, with gone, none of them).
    ::testing::AssertionResult
    wait_for(const std::vector<std::string>& texts, bool gone = false,
             std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        const bool ok = tmux_session::wait_until(
            [&] {
                return std::all_of(texts.begin(), texts.end(),
                                   [&](const std::string& t) { return shows(t) != gone; });
            },
            timeout);
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << (gone ? "still shown: " : "not shown: ") << texts.front() << "\n"
               << diagnosis();
    }
    // Row r of the pane (1-based), empty past its end.
    std::string row(int r) const {
        const auto rows = session_->rows();
        return r <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(r - 1)] : "";
    }

    std::filesystem::path dir_;
    std::filesystem::path home_;
    std::unique_ptr<tmux_session> session_;
    sim::stream_connection link_;
    std::unique_ptr<sim::dragon_client> client_;
};

} // namespace mk::test
