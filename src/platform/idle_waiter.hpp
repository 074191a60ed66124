// How the main loop rests on a pass that found nothing to do: with a stream
// link it blocks in poll() on the link, the front-end's input and the
// termination signals until one is ready or the screen is due to be drawn;
// with a hardware link (no descriptor) it spins briefly after the last
// activity and then sleeps about a millisecond between polls. Either way it
// wakes in time for the next periodic duty it was told of.
#pragma once

#include <cstdint>

namespace mk {

class idle_waiter {
  public:
    virtual ~idle_waiter() = default;
    // A pass did work: the next idle passes spin for a while before sleeping.
    virtual void activity() = 0;
    // Rests until something may be ready; link_fd is -1 for polled links.
    virtual void wait_idle(int link_fd) = 0;
    // A periodic duty (the screen saver's next step) falls due at due_ms on
    // the program's millisecond clock: idle waits return by then. One hint
    // at a time, the latest replacing the one before; it lapses once due.
    virtual void wake_by(std::uint64_t due_ms) = 0;
};

// Returns at once; for tests.
class null_idle_waiter final : public idle_waiter {
  public:
    void activity() override {}
    void wait_idle(int) override {}
    void wake_by(std::uint64_t) override {}
};

} // namespace mk
