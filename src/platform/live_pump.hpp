// Keeps the program live: reads the front-end's input into the key queue,
// presents the screen when it changed (at most about 60 times a second) and
// notices termination signals. pump() is called from every wait and often
// during bursts, so it looks at the clock first and does nothing more than
// that when called again within a couple of milliseconds.
#pragma once

#include <cstdint>

#include "platform/event_pump.hpp"
#include "platform/idle_waiter.hpp"

namespace mk {

class clock_source;
class console;
class frontend;
class key_queue;
class signal_watch;

class live_pump final : public event_pump, public idle_waiter {
  public:
    static constexpr std::uint64_t min_pump_gap_ms = 2;
    static constexpr std::uint64_t frame_ms = 16;
    // Spinning on a polled (hardware) link this long after the last activity,
    // then sleeping a millisecond between polls.
    static constexpr std::uint64_t spin_ms = 20;
    // A polled link quiet for settle_ms is looked at every quiet_poll_ms
    // instead of every millisecond: each wake-up costs the host far more than
    // the poll itself (about 1.7 % of a core at 1000 a second). The Dragon
    // holds its byte on the handshake meanwhile, so nothing is lost; only the
    // first reply after a quiet spell waits up to quiet_poll_ms. Keys and
    // signals still wake the wait at once through their descriptors.
    static constexpr std::uint64_t settle_ms = 1000;
    static constexpr int quiet_poll_ms = 10;
    // The longest an idle wait blocks without looking at anything.
    static constexpr int max_block_ms = 250;

    // Until a front-end is attached, nothing is shown and no key is read
    // (the link is opened, and its errors reported, before the display starts).
    live_pump(const console& con, key_queue& keys, const clock_source& clock,
              signal_watch& signals);

    void set_frontend(frontend* front) { front_ = front; }

    void pump() override;
    bool stop_requested() const override { return stop_; }

    void activity() override;
    void wait_idle(int link_fd) override;

    // Draws now if anything changed, whatever the frame timing.
    void present_now();
    // Rests up to max_ms for input from the front-end or a signal (the link
    // is not watched): the timed waits of the banner and message boxes.
    void wait_for_input(int max_ms);

  private:
    void poll_signals();
    // Milliseconds until a pending screen change is due to be drawn, capped.
    int next_frame_timeout(int cap_ms) const;
    void block(int link_fd, int timeout_ms);

    frontend* front_ = nullptr;
    const console& con_;
    key_queue& keys_;
    const clock_source& clock_;
    signal_watch& signals_;
    bool stop_ = false;
    std::uint64_t last_pump_ms_ = 0;
    std::uint64_t last_present_ms_ = 0;
    std::uint64_t presented_generation_ = ~std::uint64_t{0};
    int presented_cursor_ = -1;
    std::uint64_t presented_bells_ = 0;
    std::uint64_t last_activity_ms_ = 0;
};

} // namespace mk
