#include "display/video_control.hpp"

#include "core/message_io.hpp"
#include "display/terminal_output.hpp"
#include "keyboard/keyboard_buffer.hpp"

namespace mk {

video_control::video_control(message_io& io, terminal_output& terminal, keyboard_buffer& keys)
    : io_(io), terminal_(terminal), keys_(keys) {}

void video_control::handle(std::uint8_t command, std::uint8_t* packet, std::uint8_t) {
    process_vid_ctrl_message(command, packet);
}

void video_control::process_vid_ctrl_message(std::uint8_t command,
                                             const std::uint8_t* video_packet) {
    switch (command) {
    case 7: // read a pixel: graphics is off, so colour 0
        io_.output_message();
        io_.WRITE_DATA(0x01);
        io_.WRITE_DATA(0x00);
        break;
    case 22:
        terminal_.select_video_emulation(video_packet[0]);
        break;
    case 29:
        terminal_.set_text_attr(static_cast<std::int8_t>(video_packet[0]),
                                static_cast<std::int8_t>(video_packet[1]));
        break;
    case 30:
        terminal_.set_text_mode(static_cast<std::int8_t>(video_packet[0]));
        break;
    case 48:
    case 52:
        io_.output_message();
        io_.WRITE_DATA(0x01);
        io_.WRITE_DATA(0x01);
        break;
    case 51: {
        std::uint16_t count = 0;
        const std::uint8_t* data = keys_.get_keyboard_buffer(&count);
        if (!data) count = 0;
        if (count > 255) count = 255;
        io_.output_message();
        io_.WRITE_DATA(static_cast<std::uint8_t>(count));
        io_.transfer_output_buffer(count, data);
        break;
    }
    default:
        break; // 0-6 with graphics off, 49, 50, 53-255: nothing
    }
}

} // namespace mk
