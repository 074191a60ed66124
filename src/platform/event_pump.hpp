// The one place where the program keeps itself live while it waits: every wait
// loop (link reads and writes, command runs, timed waits) calls pump(), and the
// stream reader calls it every few hundred bytes of a burst. pump() reads
// pending input into the input queue, presents the screen when it changed (at
// most about 60 times a second), notices terminal resizes and termination
// signals. It is cheap when called often: it looks at a clock first.
#pragma once

namespace mk {

class event_pump {
  public:
    virtual ~event_pump() = default;
    virtual void pump() = 0;
    // True once SIGINT, SIGTERM or SIGHUP has arrived, or the display was
    // lost: every wait gives up.
    virtual bool stop_requested() const = 0;
    // Rests up to max_ms, waking early for input or a stop request: the
    // timed waits of dialogs and message boxes call it between pumps. Pumps
    // that stand in for the real one in tests need not rest at all.
    virtual void rest(int /*max_ms*/) {}
};

// For tests and tools that have nothing to keep live.
class null_event_pump final : public event_pump {
  public:
    void pump() override {}
    bool stop_requested() const override { return stop_; }
    void request_stop() { stop_ = true; }

  private:
    bool stop_ = false;
};

} // namespace mk
