// What a register-level driver may learn about the far end of its cable
// beyond the registers themselves. Real hardware cannot tell: a Dragon that is
// switched off just stops answering. A simulated cable whose Dragon end is a
// socket can, and tells the driver so that a wait for a Dragon that went away
// ends with a break instead of spinning until the program stops.
#pragma once

namespace mk {

class cable_state {
  public:
    virtual ~cable_state() = default;
    // True once after the Dragon end went away; reading it clears it. The
    // cable attaches no new Dragon until this has been taken, so the bytes of
    // a new Dragon never complete a packet of the old one.
    virtual bool take_disconnect() = 0;
    // A descriptor that turns readable when the Dragon may have sent
    // something (or a new one connects); -1 if the driver must poll.
    virtual int wait_fd() const = 0;
    virtual bool connected() const = 0;
    // Looks, without taking any byte, whether the Dragon end has gone; if
    // it has, take_disconnect() reports it from then on.
    virtual void check_peer() {}
};

} // namespace mk
