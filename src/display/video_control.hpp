// The handler for the graphics and video-control requests: 0-7 (the
// graphics screen), 22 (emulation), 29 (text colours), 30 (text mode),
// 48 and 52 (queries, always answered 0x01 0x01), 51 (the keyboard buffer)
// and everything from 53 up (no action).
//
// Requests 0-7 go to the graphics screen (graphics_screen.hpp), their
// fields read by the layouts of core/request_layouts.hpp (the circle's
// radius comes before its centre); request 7's reply is 0x01 and the
// pixel's colour (0 while graphics is off).
//
// A packet short of its request's fields: a request without a reply is
// dropped (it does nothing); one with a reply still gets it, so the Dragon
// is not left waiting (7 answers colour 0; 48, 51 and 52 take no fields).
#pragma once

#include <cstdint>

#include "core/packet_view.hpp"
#include "core/request_handler.hpp"

namespace mk {

class graphics_screen;
class typed_key_source;
class message_io;
class terminal_output;

class video_control final : public request_handler {
  public:
    video_control(message_io& io, terminal_output& terminal, graphics_screen& graphics,
                  typed_key_source& keys);

    void handle(std::uint8_t command, packet_view packet) override;
    void process_vid_ctrl_message(std::uint8_t command, packet_view video_packet);

  private:
    void graphics_request(std::uint8_t command, packet_view video_packet);

    message_io& io_;
    terminal_output& terminal_;
    graphics_screen& graphics_;
    typed_key_source& keys_;
};

} // namespace mk
