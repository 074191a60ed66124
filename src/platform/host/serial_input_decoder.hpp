// Turns the byte stream of a serial device read with PARMRK back into data
// bytes and 8250-style line events:
//
//   0xFF 0xFF       one data byte 0xFF
//   0xFF 0x00 0x00  a break (line_status_bits::break_interrupt), no data
//   0xFF 0x00 X     a parity_error event, then the data byte X
//   anything else   data
//
// A marker may be split across reads: the decoder keeps its place between
// calls. Data and events reach the sink in the order they arrived; data runs
// between events go out as one received() call each.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/host/serial_line.hpp"

namespace mk {

class serial_input_decoder {
  public:
    serial_input_decoder();

    // Decodes bytes, handing data to sink.received() and events to
    // sink.line_status().
    void decode(std::span<const std::uint8_t> bytes, serial_interrupts& sink);

    // Forgets a marker left half-read (for a freshly opened device).
    void reset();

  private:
    enum class state : std::uint8_t { plain, marker, marker_zero };

    void flush(serial_interrupts& sink);

    state state_ = state::plain;
    std::vector<std::uint8_t> run_; // data decoded since the last flush
};

} // namespace mk
