// What the two register-level drivers (printer port, 8255 card) share: the
// port registers at base_addr, the direction last set (current_dir: 0 input,
// 1 output), the status tests that turn the link first, and the waits for
// the Dragon.
//
// The waits poll the ready flag without a time-out, but keep the program
// live (event_pump::pump() on every poll) and give up when the program is
// stopping or the cable reports the Dragon gone: then the exchange is broken
// until clear_break(), READ_DATA returns 0 and WRITE_DATA drops its byte,
// touching no register. IN_PORT_STATUS and OUT_PORT_STATUS still run their
// register sequence but answer 0 while broken.
#pragma once

#include <cstdint>

#include "link/cable_state.hpp"
#include "link/link_port.hpp"
#include "link/port_io/port_io.hpp"
#include "platform/event_pump.hpp"

namespace mk {

class register_link : public link_port {
  public:
    // 1 if the Dragon has a byte waiting; turns the link to input first.
    int IN_PORT_STATUS() final { return status_in(0); }
    // 1 if the Dragon has taken the last byte; turns the link to output first.
    int OUT_PORT_STATUS() final { return status_in(1); }
    void CLOSE_IO_PORT() final {}

    bool broken() const final { return broken_; }
    void clear_break() final { broken_ = false; }
    int wait_fd() const final { return cable_ ? cable_->wait_fd() : -1; }
    bool connected() const final { return cable_ ? cable_->connected() : true; }
    // A simulated cable can tell a Dragon that went away; real hardware cannot.
    void check_peer() final;

    virtual void init_in_port() = 0;
    virtual void init_out_port() = 0;

    int current_dir() const { return current_dir_; }
    std::uint16_t base_addr() const { return base_addr_; }

  protected:
    // cable, when given, may report a Dragon that went away (simulated cable).
    register_link(port_io& io, event_pump& pump, cable_state* cable)
        : io_(io), pump_(pump), cable_(cable) {}

    std::uint16_t reg(std::uint16_t offset) const {
        return static_cast<std::uint16_t>(base_addr_ + offset);
    }
    // The Dragon's ready line as the status register shows it, in either direction.
    virtual bool ready_flag() = 0;
    // Polls until ready; false if the wait was given up (the exchange is broken).
    bool wait_ready();

    port_io& io_;
    std::uint16_t base_addr_ = 0;
    int current_dir_ = 0;
    bool broken_ = false;

  private:
    int status_in(int direction);
    void check_cable();

    event_pump& pump_;
    cable_state* cable_ = nullptr;
};

} // namespace mk
