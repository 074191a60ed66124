// PARMRK stream decoding for the serial line's service thread.
#include "platform/host/serial_input_decoder.hpp"

namespace mk {
namespace {
constexpr std::uint8_t mark_byte = 0xFF;
constexpr std::size_t run_capacity = 4096;
} // namespace

serial_input_decoder::serial_input_decoder() {
    run_.reserve(run_capacity);
}

void serial_input_decoder::reset() {
    state_ = state::plain;
    run_.clear();
}

void serial_input_decoder::flush(serial_interrupts& sink) {
    if (run_.empty()) return;
    sink.received(run_);
    run_.clear();
}

void serial_input_decoder::decode(std::span<const std::uint8_t> bytes, serial_interrupts& sink) {
    for (const std::uint8_t byte : bytes) {
        switch (state_) {
        case state::plain:
            if (byte == mark_byte)
                state_ = state::marker;
            else
                run_.push_back(byte);
            break;
        case state::marker:
            if (byte == 0x00) {
                state_ = state::marker_zero;
            } else {
                // 0xFF 0xFF is an escaped 0xFF; any other follower cannot
                // come from the line discipline, so both are taken as data.
                run_.push_back(mark_byte);
                if (byte != mark_byte) run_.push_back(byte);
                state_ = state::plain;
            }
            break;
        case state::marker_zero:
            flush(sink);
            if (byte == 0x00) {
                sink.line_status(line_status_bits::break_interrupt);
            } else {
                sink.line_status(line_status_bits::parity_error);
                run_.push_back(byte);
            }
            state_ = state::plain;
            break;
        }
    }
    flush(sink);
}

} // namespace mk
