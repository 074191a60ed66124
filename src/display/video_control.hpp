// The handler for the graphics and video-control requests: 0-7 (the
// graphics screen), 22 (emulation), 29 (text colours), 30 (text mode),
// 48 and 52 (queries, always answered 0x01 0x01), 51 (the keyboard buffer)
// and everything from 53 up (no action).
//
// Until the pixel-graphics screen exists, graphics stays off: requests 0-6
// are read and do nothing, and 7 answers colour 0 as it does while graphics
// is off.
//
// A packet short of its request's fields: a request without a reply is
// dropped (it does nothing); one with a reply still gets it, so the Dragon
// is not left waiting (7 answers colour 0; 48, 51 and 52 take no fields).
#pragma once

#include <cstdint>

#include "core/packet_view.hpp"
#include "core/request_handler.hpp"

namespace mk {

class typed_key_source;
class message_io;
class terminal_output;

class video_control final : public request_handler {
  public:
    video_control(message_io& io, terminal_output& terminal, typed_key_source& keys);

    void handle(std::uint8_t command, packet_view packet) override;
    void process_vid_ctrl_message(std::uint8_t command, packet_view video_packet);

  private:
    message_io& io_;
    terminal_output& terminal_;
    typed_key_source& keys_;
};

} // namespace mk
