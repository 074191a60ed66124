// End to end: the server (mikorda-lpt, terminal front-end) runs on a
// pseudo-terminal that this test owns, and the test types a paste of
// megabytes into it as fast as the server takes it. Since the test writes
// the paste itself, it knows how far the paste has got at each moment: the
// Dragon's requests must be answered, and SIGTERM must end the server,
// while most of the paste is still unwritten.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "e2e_support.hpp"

namespace mk::e2e {
namespace {

// The terminal's far end: one thread reads what the server draws (so its
// output never blocks), another types the paste and counts what the
// terminal took.
class flooded_terminal {
  public:
    flooded_terminal() {
        int slave = -1;
        if (::openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) return;
        slave_path_ = ::ttyname(slave);
        ::close(slave);
        ::fcntl(master_, F_SETFD, FD_CLOEXEC); // the server must not hold the far end
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        winsize ws{30, 100, 0, 0};
        ::ioctl(master_, TIOCSWINSZ, &ws);
        reader_ = std::thread([this] { read_screen(); });
    }
    ~flooded_terminal() {
        stop_ = true;
        if (writer_.joinable()) writer_.join();
        if (reader_.joinable()) reader_.join();
        if (master_ >= 0) ::close(master_);
    }
    flooded_terminal(const flooded_terminal&) = delete;
    flooded_terminal& operator=(const flooded_terminal&) = delete;

    bool ok() const { return master_ >= 0; }
    const fs::path& slave_path() const { return slave_path_; }
    bool shows(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_.find(text) != std::string::npos;
    }

    // Starts typing `bytes` digits (a paste), each write as large as the
    // terminal takes; it ends when all are typed or the terminal closes.
    void paste(std::size_t bytes) {
        size_ = bytes;
        writer_ = std::thread([this] {
            // Refilled the moment there is room (no wait for a wake-up), so
            // the terminal never runs dry, as with a terminal's own paste.
            const std::string chunk(4096, '7');
            while (!stop_ && typed_ < size_) {
                const std::size_t n = std::min(chunk.size(), size_ - typed_);
                const ssize_t w = ::write(master_, chunk.data(), n);
                if (w > 0)
                    typed_ += static_cast<std::size_t>(w);
                else if (w < 0 && errno != EAGAIN && errno != EINTR)
                    break; // the server has gone
                else
                    std::this_thread::yield();
            }
            done_ = typed_ >= size_;
        });
    }
    std::size_t typed() const { return typed_; }
    std::size_t size() const { return size_; }

  private:
    void read_screen() {
        char buf[65536];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) {
                if ((p.revents & POLLHUP) != 0) std::this_thread::sleep_for(10ms);
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            shown_.append(buf, static_cast<std::size_t>(n));
            if (shown_.size() > (1u << 20)) shown_.erase(0, shown_.size() - (1u << 16));
        }
    }

    int master_ = -1;
    fs::path slave_path_;
    std::thread reader_, writer_;
    std::mutex mutex_;
    std::string shown_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> typed_{0};
    std::atomic<bool> done_{false};
    std::size_t size_ = 0;
};

// While eight megabytes are typed into the terminal, the Dragon's requests
// are answered (a query, the typed keys, the clock) long before the paste
// is through, and SIGTERM then ends the server with most of the paste never
// read. Reading the terminal until it had nothing more kept the main loop
// from the link and the signals until the whole paste was read.
TEST(paste_flood_e2e, the_link_and_sigterm_keep_their_turn_during_a_large_paste) {
    temp_dir home;
    ASSERT_TRUE(home.ok());
    flooded_terminal term;
    ASSERT_TRUE(term.ok());
    spawn_options o;
    o.program = MIKORDA_LPT_BIN;
    o.args = {"--link=tcp-listen:127.0.0.1:0", "--no-banner", "--ui=terminal"};
    o.home = home.path();
    o.stderr_file = home.path() / "stderr.txt";
    o.terminal = term.slave_path();
    server_process s(o);
    ASSERT_TRUE(s.started()) << s.spawn_error();
    const std::string endpoint = tcp_endpoint_of(s);
    ASSERT_FALSE(endpoint.empty());
    dragon d(endpoint);
    ASSERT_TRUE(d.ok()) << d.error;
    // The terminal is in the server's raw mode once the screen is up.
    ASSERT_TRUE(wait_until([&] { return term.shows("Ready."); }, 10s)) << s.stderr_text();

    term.paste(8u << 20);
    // The server is reading it (the terminal holds only a few kilobytes).
    ASSERT_TRUE(wait_until([&] { return term.typed() > (256u << 10); }, 20s))
        << "the paste does not flow: " << term.typed() << " bytes typed";
    // Replies are waited for as long as the whole paste could take: when
    // each came is told by how much of the paste had been typed by then.
    d.client->set_reply_timeout(60s);
    ASSERT_TRUE(d.client->query().ok());
    const std::size_t at_query = term.typed();
    std::vector<std::uint8_t> keys;
    ASSERT_TRUE(wait_until(
        [&] {
            const auto r = d.client->keyboard();
            if (r.ok()) keys = r.value;
            return !r.ok() || !keys.empty();
        },
        10s));
    const std::size_t at_keys = term.typed();
    ASSERT_FALSE(keys.empty()) << "no typed keys reached the Dragon";
    EXPECT_TRUE(std::all_of(keys.begin(), keys.end(), [](std::uint8_t k) { return k == '7'; }));
    EXPECT_LE(keys.size(), 255u);
    ASSERT_TRUE(d.client->read_clock().ok());
    const std::size_t at_clock = term.typed();
    const auto answered_early = [&](const char* what, std::size_t typed) {
        EXPECT_LT(typed, term.size() / 2)
            << what << " came after " << typed << " of " << term.size() << " bytes were typed";
    };
    answered_early("the query", at_query);
    answered_early("the keys", at_keys);
    answered_early("the clock", at_clock);
    // And the server goes on reading the paste meanwhile.
    ASSERT_TRUE(wait_until([&] { return term.typed() > at_clock + (64u << 10); }, 20s))
        << "the paste stopped at " << term.typed();

    ASSERT_TRUE(s.send_signal(SIGTERM));
    // A hang guard only: the evidence is how much of the paste was typed.
    const auto e = s.wait_exit(20s);
    const std::size_t at_exit = term.typed();
    ASSERT_TRUE(e.has_value()) << "still running 20 s after SIGTERM";
    EXPECT_TRUE(e->exited_with(0)) << e->text() << "\n" << s.stderr_text();
    answered_early("the exit", at_exit);
    std::printf("typed when answered: query %zu, keys %zu, clock %zu; at exit %zu of %zu\n",
                at_query, at_keys, at_clock, at_exit, term.size());
}

} // namespace
} // namespace mk::e2e
