/*
 * Keeps input, screen and stop requests served while the program works or waits. pump() reads the
 * front-end's input, checks for a stop and draws a changed display at most once per frame_ms.
 * wait_idle() and rest() pump first and then block, with a timeout cut short when a frame or, in
 * wait_idle(), a periodic duty falls due. Both clear pumped_ beforehand, so that their pump() is
 * not skipped for coming too soon after the last.
 */
#include "platform/live_pump.hpp"

#include <array>

#include "platform/display_state.hpp"
#include "platform/frontend/frontend.hpp"
#include "platform/host/clock_source.hpp"
#include "platform/poll_wait.hpp"
#include "platform/signal_watch.hpp"

namespace mk {

live_pump::live_pump(display_state& display, input_queue& input, const clock_source& clock,
                     stop_source& stop, frontend& front)
    : fixed_(&front), display_(display), input_(input), clock_(clock), stop_source_(stop) {}

// Keeps the address of the owner's pointer, not of the front-end, so that pointer must outlive the
// pump. It may be null, which is why the methods test front().
live_pump::live_pump(display_state& display, input_queue& input, const clock_source& clock,
                     stop_source& stop, const std::unique_ptr<frontend>& front)
    : opened_(&front), display_(display), input_(input), clock_(clock), stop_source_(stop) {}

// Once stop_ is set it stays set here and the sources are not asked again. Losing the front-end
// counts as a stop.
void live_pump::poll_stop() {
    if (stop_) return;
    frontend* const front = this->front();
    if (stop_source_.check() || (front != nullptr && front->lost())) stop_ = true;
}

bool live_pump::dirty() const {
    frontend* const front = this->front();
    return front != nullptr && (display_.changed() || front->redraw_pending());
}

// dirty() is false without a front-end, so front() can be used unchecked after it.
void live_pump::present_now() {
    if (!dirty()) return;
    front()->present(display_);
    display_.presented();
    last_present_ms_ = clock_.now_ms();
}

void live_pump::pump() {
    const std::uint64_t now = clock_.now_ms();
    // Makes frequent calls from busy code cheap: within min_pump_gap_ms of the last pump nothing
    // is read, checked or drawn.
    if (pumped_ && now - last_pump_ms_ < min_pump_gap_ms) return;
    pumped_ = true;
    last_pump_ms_ = now;
    if (frontend* const front = this->front()) {
        front->read_input(input_);
        // The pointer follows the mouse once the mouse has said where it is.
        if (input_.mouse_available && input_.mouse.reported())
            display_.move_pointer(input_.mouse.col(), input_.mouse.row());
    }
    poll_stop();
    // A change that comes too early stays pending; next_frame_timeout() tells a blocking caller
    // when to come back for it.
    if (now - last_present_ms_ >= frame_ms) present_now();
}

void live_pump::activity() {
    last_activity_ms_ = clock_.now_ms();
}

int live_pump::next_frame_timeout(int cap_ms) const {
    if (!dirty()) return cap_ms;
    const std::uint64_t now = clock_.now_ms();
    // If frame_ms were 20 and the last frame drawn at 1000, the wait at 1012 would be 8 ms, and 0
    // from 1020 on.
    const std::uint64_t due = last_present_ms_ + frame_ms;
    const int wait = due > now ? static_cast<int>(due - now) : 0;
    return wait < cap_ms ? wait : cap_ms;
}

void live_pump::wake_by(std::uint64_t due_ms) {
    duty_pending_ = true;
    duty_due_ms_ = due_ms;
}

int live_pump::next_duty_timeout(int cap_ms) {
    if (!duty_pending_) return cap_ms;
    const std::uint64_t now = clock_.now_ms();
    // A due duty gives one zero timeout and is then forgotten, so later waits can block again
    // until the next wake_by().
    if (now >= duty_due_ms_) {
        duty_pending_ = false;
        return 0;
    }
    const std::uint64_t wait = duty_due_ms_ - now;
    // Compared in 64 bits before narrowing, so a distant due time cannot overflow int. cap_ms must
    // not be negative, as the cast would make it huge.
    return wait < static_cast<std::uint64_t>(cap_ms) ? static_cast<int>(wait) : cap_ms;
}

void live_pump::block(int link_fd, int timeout_ms) {
    const std::array<int, 2> fds = {link_fd, stop_source_.fd()};
    if (frontend* const front = this->front())
        front->wait(fds, timeout_ms);
    else
        poll_wait(fds, -1, timeout_ms);
    // Checked again after the wait, so a stop that ended it is noted before the caller goes on.
    poll_stop();
}

void live_pump::wait_idle(int link_fd) {
    // An idle pass is the moment to show what the last burst left on screen.
    pumped_ = false;
    pump();
    if (stop_) return;
    // The shortest of the three limits wins: max_block_ms, the next frame, the next duty.
    int timeout_ms = next_duty_timeout(next_frame_timeout(max_block_ms));
    if (link_fd < 0) {
        // A polled link: keep spinning right after activity, then rest 1 ms,
        // and once the link has settled, quiet_poll_ms.
        const std::uint64_t quiet_ms = clock_.now_ms() - last_activity_ms_;
        // Returns without blocking, so the caller's loop polls the link again at once.
        if (quiet_ms < spin_ms) return;
        const int poll_ms = quiet_ms < settle_ms ? 1 : quiet_poll_ms;
        if (timeout_ms > poll_ms) timeout_ms = poll_ms;
    }
    block(link_fd, timeout_ms);
}

// Waits up to max_ms for the user, without watching the link or the duty set by wake_by().
void live_pump::rest(int max_ms) {
    pumped_ = false;
    pump();
    // Input that is already waiting would not end a block, so it is checked for first.
    if (stop_ || !input_.keys.empty() || input_.mouse.pressed()) return;
    block(-1, next_frame_timeout(max_ms));
}

} // namespace mk
