#include "platform/live_pump.hpp"

#include <poll.h>
#include <time.h>

#include "platform/frontend/frontend.hpp"
#include "platform/host/clock_source.hpp"
#include "platform/signal_watch.hpp"

namespace mk {

live_pump::live_pump(const console& con, key_queue& keys, const clock_source& clock,
                     signal_watch& signals)
    : con_(con), keys_(keys), clock_(clock), signals_(signals) {}

void live_pump::poll_signals() {
    if (!stop_ && signals_.check()) stop_ = true;
}

void live_pump::present_now() {
    if (!front_) return;
    const int cursor = con_.cursor_row() * 256 + con_.cursor_column();
    if (con_.screen().generation() == presented_generation_ && cursor == presented_cursor_ &&
        con_.bell_count() == presented_bells_)
        return;
    front_->present(con_);
    presented_generation_ = con_.screen().generation();
    presented_cursor_ = cursor;
    presented_bells_ = con_.bell_count();
    last_present_ms_ = clock_.now_ms();
}

void live_pump::pump() {
    const std::uint64_t now = clock_.now_ms();
    if (now - last_pump_ms_ < min_pump_gap_ms) return;
    last_pump_ms_ = now;
    poll_signals();
    if (front_) front_->read_input(keys_);
    if (now - last_present_ms_ >= frame_ms) present_now();
}

void live_pump::activity() {
    last_activity_ms_ = clock_.now_ms();
}

int live_pump::next_frame_timeout(int cap_ms) const {
    const bool dirty = con_.screen().generation() != presented_generation_ ||
                       con_.bell_count() != presented_bells_;
    if (!dirty) return cap_ms;
    const std::uint64_t now = clock_.now_ms();
    const std::uint64_t due = last_present_ms_ + frame_ms;
    const int wait = due > now ? static_cast<int>(due - now) : 0;
    return wait < cap_ms ? wait : cap_ms;
}

void live_pump::block(int link_fd, int timeout_ms) {
    pollfd fds[3];
    nfds_t n = 0;
    if (link_fd >= 0) fds[n++] = pollfd{link_fd, POLLIN, 0};
    if (front_ && front_->input_fd() >= 0) fds[n++] = pollfd{front_->input_fd(), POLLIN, 0};
    if (signals_.fd() >= 0) fds[n++] = pollfd{signals_.fd(), POLLIN, 0};
    if (n == 0) {
        timespec ts{0, static_cast<long>(timeout_ms) * 1000000L};
        nanosleep(&ts, nullptr);
    } else {
        ::poll(fds, n, timeout_ms);
    }
    poll_signals();
}

void live_pump::wait_idle(int link_fd) {
    // An idle pass is the moment to show what the last burst left on screen.
    last_pump_ms_ = 0;
    pump();
    if (stop_) return;
    int timeout_ms = next_frame_timeout(max_block_ms);
    if (link_fd < 0) {
        // A polled link: keep spinning right after activity, then rest 1 ms,
        // and once the link has settled, quiet_poll_ms.
        const std::uint64_t quiet_ms = clock_.now_ms() - last_activity_ms_;
        if (quiet_ms < spin_ms) return;
        const int poll_ms = quiet_ms < settle_ms ? 1 : quiet_poll_ms;
        if (timeout_ms > poll_ms) timeout_ms = poll_ms;
    }
    block(link_fd, timeout_ms);
}

void live_pump::wait_for_input(int max_ms) {
    last_pump_ms_ = 0;
    pump();
    if (stop_ || !keys_.empty()) return;
    block(-1, next_frame_timeout(max_ms));
}

} // namespace mk
