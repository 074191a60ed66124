// How the main loop rests on a pass that found nothing to do: with a stream
// link it blocks in poll() on the link, the front-end's input and the
// termination signals until one is ready or the screen is due to be drawn;
// with a hardware link (no descriptor) it spins briefly after the last
// activity and then sleeps about a millisecond between polls.
#pragma once

namespace mk {

class idle_waiter {
  public:
    virtual ~idle_waiter() = default;
    // A pass did work: the next idle passes spin for a while before sleeping.
    virtual void activity() = 0;
    // Rests until something may be ready; link_fd is -1 for polled links.
    virtual void wait_idle(int link_fd) = 0;
};

// Returns at once; for tests.
class null_idle_waiter final : public idle_waiter {
  public:
    void activity() override {}
    void wait_idle(int) override {}
};

} // namespace mk
