// Keeps the program live: reads the front-end's input into the input queue,
// moves the mouse pointer with the mouse, presents the display when it has
// damage (at most about 60 times a second) and notices termination signals
// and a lost display. pump() is called from every wait and often during
// bursts, so it looks at the clock first and does nothing more than that
// when called again within a couple of milliseconds.
//
// The idle policy: a pass with nothing to do blocks in the front-end's wait
// (on the link's descriptor, the signals and the front-end's own input)
// until something is ready or a pending change is due to be drawn; a polled
// (hardware) link spins right after activity, then rests 1 ms between polls,
// and quiet_poll_ms once it has been quiet for settle_ms. An idle wait never
// outlasts the periodic duty it was told of (wake_by).
#pragma once

#include <memory>

#include <cstdint>

#include "platform/event_pump.hpp"
#include "platform/idle_waiter.hpp"

namespace mk {

class clock_source;
class display_state;
class frontend;
class stop_source;
struct input_queue;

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
    // signals still wake the wait at once through the front-end's wait.
    static constexpr std::uint64_t settle_ms = 1000;
    static constexpr int quiet_poll_ms = 10;
    // The longest an idle wait blocks without looking at anything.
    static constexpr int max_block_ms = 250;

    // The pump over a front-end that is there from the start (rigs, benches).
    live_pump(display_state& display, input_queue& input, const clock_source& clock,
              stop_source& stop, frontend& front);
    // The pump over the front-end its owner opens once the link is open:
    // until front holds one, nothing is shown and no key is read (the link is
    // opened, and its errors reported, before the display starts). The pump
    // looks at front each time, so there is nothing to attach.
    live_pump(display_state& display, input_queue& input, const clock_source& clock,
              stop_source& stop, const std::unique_ptr<frontend>& front);

    void pump() override;
    bool stop_requested() const override { return stop_; }
    void rest(int max_ms) override;

    void activity() override;
    void wait_idle(int link_fd) override;
    void wake_by(std::uint64_t due_ms) override;

    // Draws now if anything changed, whatever the frame timing.
    void present_now();

  private:
    frontend* front() const { return opened_ != nullptr ? opened_->get() : fixed_; }
    void poll_stop();
    bool dirty() const;
    // Milliseconds until a pending screen change is due to be drawn, capped.
    int next_frame_timeout(int cap_ms) const;
    // cap_ms, or less if a periodic duty falls due sooner.
    int next_duty_timeout(int cap_ms);
    void block(int link_fd, int timeout_ms);

    frontend* fixed_ = nullptr;
    const std::unique_ptr<frontend>* opened_ = nullptr;
    display_state& display_;
    input_queue& input_;
    const clock_source& clock_;
    stop_source& stop_source_;
    bool stop_ = false;
    std::uint64_t last_pump_ms_ = 0;
    bool pumped_ = false;
    std::uint64_t last_present_ms_ = 0;
    std::uint64_t last_activity_ms_ = 0;
    bool duty_pending_ = false;
    std::uint64_t duty_due_ms_ = 0;
};

} // namespace mk
