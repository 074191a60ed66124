// Test helper: a private X server (Xvfb) for the desktop window's tests, and
// xwd's dump of a window read back as pixels; X clients (xdotool, xkill) run
// against it to do to a window what another program could. Xvfb picks a
// free display number itself (-displayfd) and is ended with the helper (or
// killed earlier, to see a client lose its server). Where Xvfb is not
// installed or cannot start, available() is false and says why.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace mk::test {

// A screenshot: 0xRRGGBB pixels, row by row.
struct rgb_image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height
                   ? pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x)]
                   : 0xFFFFFFFFu;
    }
};

class xvfb_server {
  public:
    // screen: the screen's width x height x depth.
    explicit xvfb_server(std::string screen = "1280x1024x24") : screen_(std::move(screen)) {
        start();
    }
    ~xvfb_server() { stop(); }
    xvfb_server(const xvfb_server&) = delete;
    xvfb_server& operator=(const xvfb_server&) = delete;

    bool available() const { return !display_.empty(); }
    const std::string& why_not() const { return why_not_; }
    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

    // Ends the server at once, as a crash would (its clients lose it).
    void kill_server() {
        if (pid_ > 0) ::kill(pid_, SIGKILL);
        stop();
    }

    // Runs an X client's command line on this server (DISPLAY set for it
    // alone); its output, or nothing when it failed.
    std::optional<std::string> run_client(const std::string& command) const {
        FILE* p = popen(("DISPLAY=" + display_ + " " + command + " 2>/dev/null").c_str(), "r");
        if (p == nullptr) return std::nullopt;
        std::string out;
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        if (pclose(p) != 0) return std::nullopt;
        return out;
    }
    // The id of the window titled exactly name (xdotool); empty if none.
    std::string window_id(const std::string& name) const {
        const auto out = run_client("xdotool search --name '^" + name + "$'");
        if (!out) return {};
        return out->substr(0, out->find('\n'));
    }
    static bool have_client(const char* program) {
        return ::access((std::string("/usr/bin/") + program).c_str(), X_OK) == 0;
    }

    // The window whose title is name, dumped by xwd; empty if there is none.
    rgb_image window_pixels(const std::string& name) const {
        return read_xwd("xwd -display " + display_ + " -silent -name '" + name + "' 2>/dev/null");
    }

    // Parses xwd's output (32-bit ZPixmap, the TrueColor visual of Xvfb).
    static rgb_image read_xwd(const std::string& command) {
        rgb_image img;
        FILE* p = popen(command.c_str(), "r");
        if (p == nullptr) return img;
        std::vector<std::uint8_t> d;
        std::uint8_t buf[65536];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            d.insert(d.end(), buf, buf + n);
        pclose(p);
        if (d.size() < 100) return img;
        const auto field = [&](int i) {
            const std::size_t o = static_cast<std::size_t>(i) * 4;
            return static_cast<std::uint32_t>(d[o] << 24 | d[o + 1] << 16 | d[o + 2] << 8 |
                                              d[o + 3]);
        };
        // header size, ..., width 4, height 5, byte order 7, bits per pixel 11,
        // bytes per line 12, colour map entries 19.
        const std::uint32_t header = field(0), w = field(4), h = field(5), order = field(7),
                            bpp = field(11), bpl = field(12), colours = field(19);
        const std::size_t offset = header + static_cast<std::size_t>(colours) * 12;
        if (bpp != 32 || w == 0 || h == 0 || d.size() < offset + static_cast<std::size_t>(bpl) * h)
            return img;
        img.width = static_cast<int>(w);
        img.height = static_cast<int>(h);
        img.pixels.resize(static_cast<std::size_t>(w) * h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint8_t* q = &d[offset + static_cast<std::size_t>(y) * bpl + x * 4];
                const std::uint32_t v =
                    order == 0 ? (q[2] << 16 | q[1] << 8 | q[0]) : (q[1] << 16 | q[2] << 8 | q[3]);
                img.pixels[static_cast<std::size_t>(y) * w + x] = v;
            }
        return img;
    }

  private:
    void start() {
        if (::access("/usr/bin/Xvfb", X_OK) != 0) {
            why_not_ = "Xvfb is not installed (Debian package xvfb)";
            return;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            why_not_ = "no pipe";
            return;
        }
        const std::string fd_text = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd_text,     "-screen",
                                         "0",    screen_,      "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, "/usr/bin/Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            ::close(fds[0]);
            why_not_ = std::string("cannot start Xvfb: ") + std::strerror(rc);
            return;
        }
        // Xvfb writes the display number once it accepts clients.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (number.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{fds[0], POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            char c[16];
            const ssize_t n = ::read(fds[0], c, sizeof c);
            if (n <= 0) break;
            number.append(c, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
            number.pop_back();
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
            why_not_ = "Xvfb did not start";
            stop();
            return;
        }
        display_ = ":" + number;
    }
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        display_.clear();
    }

    std::string screen_;
    pid_t pid_ = -1;
    std::string display_;
    std::string why_not_;
};

} // namespace mk::test
