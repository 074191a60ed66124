// The headless front-end: injected input in, counted presents and bells out.
#include "platform/frontend/headless/headless_frontend.hpp"

#include <bit>

#include "platform/poll_wait.hpp"

namespace mk {

void headless_frontend::read_input(input_queue& in) {
    in.mouse_available = mouse_;
    // Empties the queue in injection order, so input_pending() is false afterwards.
    while (!pending_.empty()) {
        std::visit([&in](const auto& event) { in.push(event); }, pending_.front());
        pending_.pop_front();
    }
}

void headless_frontend::present(const display_state& display) {
    ++presents_;
    // Each set bit of the mask is one damaged row, so the bit count is the number of rows.
    rows_drawn_ += static_cast<std::uint64_t>(std::popcount(display.text().dirty_rows()));
    if (display.bell_pending()) ++bells_;
    last_pointer_ = display.pointer();
}

void headless_frontend::wait(std::span<const int> fds, int timeout_ms) {
    // Injected input and lose() make no descriptor readable, so poll_wait could sleep out its
    // whole timeout despite them.
    if (!pending_.empty() || lost_) return;
    poll_wait(fds, -1, timeout_ms);
}

} // namespace mk
