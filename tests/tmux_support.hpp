// Test helper: a private tmux server (its own -L socket) with one detached
// session of a fixed size, for end-to-end tests of programs that draw on a
// terminal. Keys go in with send-keys; capture-pane shows what was drawn.
// Waits poll with a deadline instead of sleeping fixed times.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

} // namespace mk::test
