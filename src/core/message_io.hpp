// The helpers every service uses to talk to the Dragon over the link: the
// reply header, byte blocks, and big-endian 16- and 32-bit numbers.
// Multi-byte numbers on the link are unsigned and big-endian.
#pragma once

#include <cstdint>

#include "core/protocol_bytes.hpp"
#include "link/link_port.hpp"

namespace mk {

class message_io {
  public:
    explicit message_io(link_port& link) : link_(link) {}

    link_port& link() { return link_; }

    // The reply header 0xAA 0xFF 0xFF.
    void output_message();
    // buffer_length bytes into data_buffer[0] onwards, as READ_DATA would
    // read them (in one go where the link holds them in a buffer).
    void buffer_input_data(std::uint16_t buffer_length, std::uint8_t* data_buffer);
    // data_buffer[0 .. buffer_length-1], as WRITE_DATA would write them.
    void transfer_output_buffer(std::uint16_t buffer_length, const std::uint8_t* data_buffer);
    void WRITE_DATA(std::uint8_t b) { link_.WRITE_DATA(b); }
    std::uint8_t READ_DATA() { return link_.READ_DATA(); }
    void write_word(std::uint16_t target_word);
    void write_long(std::uint32_t target_long);
    // True once the exchange was cut off: a service must not act on data
    // it read after that (it would be zeros, not the Dragon's).
    bool broken() const { return link_.broken(); }

    static std::uint16_t fetch_word(const std::uint8_t* src_data) {
        return static_cast<std::uint16_t>((src_data[0] << 8) | src_data[1]);
    }
    static std::uint32_t fetch_long(const std::uint8_t* src_data) {
        return (static_cast<std::uint32_t>(src_data[0]) << 24) |
               (static_cast<std::uint32_t>(src_data[1]) << 16) |
               (static_cast<std::uint32_t>(src_data[2]) << 8) | src_data[3];
    }

  private:
    link_port& link_;
};

} // namespace mk
