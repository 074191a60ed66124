/*
 * Judges whether the Dragon is still there by comparing the stream's running count of heard bursts
 * with the count at the last look, and timing how long it stays unchanged.
 */
#include "core/dragon_presence.hpp"

#include "core/message_stream.hpp"
#include "link/link_port.hpp"
#include "platform/host/clock_source.hpp"

namespace mk {

// Starting from the present count and time allows a full silence_ms before the first verdict of
// gone.
dragon_presence::dragon_presence(const message_stream& stream, const link_port& link,
                                 const clock_source& clock)
    : stream_(stream), link_(link), clock_(clock), seen_(stream.heard_count()),
      heard_ms_(clock.now_ms()) {}

void dragon_presence::watch() {
    if (stream_.heard_count() == seen_) return;
    seen_ = stream_.heard_count();
    heard_ms_ = clock_.now_ms();
}

bool dragon_presence::gone() const {
    if (!link_.connected()) return true;
    // Heard since the last look: it has just spoken.
    if (stream_.heard_count() != seen_) return false;
    return clock_.now_ms() - heard_ms_ >= silence_ms;
}

} // namespace mk
