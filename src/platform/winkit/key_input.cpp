/*
 * Merges typed keys and mouse presses into one stream of ints by polling: a wait pumps events,
 * looks at the queues, then rests until the next round. keypressed() has to take a click out of
 * the mouse's counts to see it, so held_click_ carries that click over to the next read. The pump
 * also supplies the stop request that ends the waits.
 */
#include "platform/winkit/key_input.hpp"

#include "platform/event_pump.hpp"
#include "platform/frontend/input_events.hpp"
#include "platform/host/clock_source.hpp"

namespace mk {

key_input::key_input(event_pump& pump, input_queue& input, const clock_source& clock)
    : pump_(pump), input_(input), clock_(clock) {}

void key_input::discard_pending() {
    pump_.pump();
    input_.keys.clear();
    input_.mouse.clear_presses();
    held_click_.reset();
}

std::optional<int> key_input::take_click() {
    // Both counts are taken before either is tested, so several presses since the last call
    // collapse into one click value.
    const int left = input_.mouse.take_presses(mouse_button::left);
    const int right = input_.mouse.take_presses(mouse_button::right);
    if (left > 0 && right > 0) return click_both;
    if (left > 0) return click_left;
    if (right > 0) return click_right;
    return std::nullopt;
}

std::optional<int> key_input::take_waiting() {
    // A click that keypressed() has already reported goes out first, ahead of keys queued after
    // it.
    if (held_click_) {
        const int click = *held_click_;
        held_click_.reset();
        return click;
    }
    if (const auto key = input_.keys.pop()) {
        const int value = key->value();
        return value == '\r' ? enter : value;
    }
    return take_click();
}

int key_input::keypressed() {
    pump_.pump();
    if (!input_.keys.empty()) return key_waiting;
    if (!held_click_) held_click_ = take_click();
    return held_click_ ? click_waiting : nothing_waiting;
}

std::optional<int> key_input::read(int timeout_ms) {
    const std::uint64_t start = clock_.now_ms();
    while (!pump_.stop_requested()) {
        pump_.pump();
        if (const auto value = take_waiting()) return value;
        // The pump above may itself have brought the stop request; testing again avoids one more
        // rest.
        if (pump_.stop_requested()) break;
        // One rest lasts 250 ms at most, less near the time-out: with timeout_ms 400 and 300 ms
        // waited, it is 100. A time-out of 0 still gets one pump and one look at the queues.
        int rest_ms = 250;
        if (timeout_ms >= 0) {
            const std::uint64_t waited = clock_.now_ms() - start;
            if (waited >= static_cast<std::uint64_t>(timeout_ms)) break;
            const auto left = static_cast<std::uint64_t>(timeout_ms) - waited;
            if (left < static_cast<std::uint64_t>(rest_ms)) rest_ms = static_cast<int>(left);
        }
        pump_.rest(rest_ms);
    }
    return std::nullopt;
}

bool key_input::keywait(int n) {
    // For n = 2, 18 ticks give 180000 / 182 = 989 ms.
    return wait_for_key(ticks_to_ms(9 * n));
}

bool key_input::wait_for_key(int timeout_ms) {
    discard_pending();
    return read(timeout_ms).has_value();
}

void key_input::delay(int delay_ms) {
    const std::uint64_t until = clock_.now_ms() + static_cast<std::uint64_t>(delay_ms);
    for (;;) {
        pump_.pump();
        const std::uint64_t now = clock_.now_ms();
        if (now >= until || pump_.stop_requested()) return;
        pump_.rest(static_cast<int>(until - now));
    }
}

bool key_input::stop_requested() const {
    return pump_.stop_requested();
}

} // namespace mk
