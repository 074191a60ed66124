// Where request 51 takes the PC's keyboard input from: the keyboard buffer
// implements this, so the video-control requests reach it without the
// display depending on the keyboard above it.
#pragma once

#include <cstdint>

namespace mk {

class typed_key_source {
  public:
    virtual ~typed_key_source() = default;
    // The next chunk for the Dragon and its size in *buffer_size, or null
    // when there is nothing; the bytes stay valid until the next call.
    virtual const std::uint8_t* get_keyboard_buffer(std::uint16_t* buffer_size) = 0;
};

} // namespace mk
