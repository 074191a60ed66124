#include "display/video_control.hpp"

#include "core/message_io.hpp"
#include "core/request_codes.hpp"
#include "display/terminal_output.hpp"
#include "display/typed_key_source.hpp"

namespace mk {

namespace {
std::int8_t signed_byte(std::uint8_t b) {
    return static_cast<std::int8_t>(b);
}
} // namespace

video_control::video_control(message_io& io, terminal_output& terminal, typed_key_source& keys)
    : io_(io), terminal_(terminal), keys_(keys) {}

void video_control::handle(std::uint8_t command, packet_view packet) {
    process_vid_ctrl_message(command, packet);
}

void video_control::process_vid_ctrl_message(std::uint8_t command, packet_view video_packet) {
    namespace code = request_code;
    switch (command) {
    case code::read_pixel: // graphics is off: colour 0, whatever the coordinates
        io_.output_message();
        io_.WRITE_DATA(0x01);
        io_.WRITE_DATA(0x00);
        break;
    case code::select_emulation:
        if (const auto emulation = video_packet.byte(0))
            terminal_.select_video_emulation(*emulation);
        break;
    case code::set_text_colours: {
        const auto fore = video_packet.byte(0);
        const auto back = video_packet.byte(1);
        if (fore && back) terminal_.set_text_attr(signed_byte(*fore), signed_byte(*back));
        break;
    }
    case code::set_text_mode:
        if (const auto mode = video_packet.byte(0)) terminal_.set_text_mode(signed_byte(*mode));
        break;
    case code::query_48:
    case code::query_52:
        io_.output_message();
        io_.WRITE_DATA(0x01);
        io_.WRITE_DATA(0x01);
        break;
    case code::read_keyboard_buffer: {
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
