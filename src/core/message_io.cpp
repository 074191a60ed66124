/*
 * Sends replies and moves data over the link, splitting numbers by shifts so the host's byte order
 * does not matter.
 */
#include "core/message_io.hpp"

namespace mk {

void message_io::output_message() {
    for (std::uint8_t b : protocol::reply_header)
        link_.WRITE_DATA(b);
}

void message_io::buffer_input_data(std::uint16_t buffer_length, std::uint8_t* data_buffer) {
    link_.read_block(data_buffer, buffer_length);
}

void message_io::transfer_output_buffer(std::uint16_t buffer_length,
                                        const std::uint8_t* data_buffer) {
    link_.write_block(data_buffer, buffer_length);
}

// High byte first: 0x0310 goes out as 0x03, 0x10.
void message_io::write_word(std::uint16_t target_word) {
    link_.WRITE_DATA(static_cast<std::uint8_t>(target_word >> 8));
    link_.WRITE_DATA(static_cast<std::uint8_t>(target_word));
}

void message_io::write_long(std::uint32_t target_long) {
    // shift must be signed: it ends the loop by reaching -8 after 24, 16, 8 and 0.
    for (int shift = 24; shift >= 0; shift -= 8)
        link_.WRITE_DATA(static_cast<std::uint8_t>(target_long >> shift));
}

} // namespace mk
