// How the start-up screen waits for the user: a key press or a mouse click,
// or a time-out.
#pragma once

namespace mk {

class key_waiter {
  public:
    virtual ~key_waiter() = default;
    // Drops keys and clicks typed before the wait.
    virtual void discard_pending() = 0;
    // Waits up to timeout_ms; true if a key press or mouse click ended the
    // wait. That key or click is consumed.
    virtual bool wait_for_key(int timeout_ms) = 0;
};

} // namespace mk
