/*
 * Turns each video request into a call on the graphics screen, the terminal output or the keyboard
 * source. handle passes the packet to process_vid_ctrl_message, which hands the low command
 * numbers on to graphics_request and deals with the rest itself. Packet fields are tested for
 * presence before they are used, so an action runs with all its arguments or not at all. The class
 * keeps no state between requests; a reply is opened with output_message before its bytes are
 * written.
 */
#include "display/video_control.hpp"

#include "core/message_io.hpp"
#include "core/request_layouts.hpp"
#include "display/graphics_screen.hpp"
#include "display/terminal_output.hpp"
#include "display/typed_key_source.hpp"

namespace mk {

// All four collaborators are held by reference, so they must outlive this handler.
video_control::video_control(message_io& io, terminal_output& terminal, graphics_screen& graphics,
                             typed_key_source& keys)
    : io_(io), terminal_(terminal), graphics_(graphics), keys_(keys) {}

void video_control::handle(std::uint8_t command, packet_view packet) {
    process_vid_ctrl_message(command, packet);
}

void video_control::graphics_request(std::uint8_t command, packet_view p) {
    namespace code = request_code;
    switch (command) {
    case code::set_graphics_mode:
        if (const auto mode_id = p.field(layout::set_graphics_mode::mode_id))
            graphics_.graphics_mode_change(*mode_id);
        break;
    case code::move_graphics_cursor: {
        namespace f = layout::move_graphics_cursor;
        // The test below asks whether the fields are present, not whether they are non-zero, so
        // the point 0,0 is accepted.
        const auto x = p.field(f::x), y = p.field(f::y);
        if (x && y) graphics_.graphics_cursor_update(*x, *y);
        break;
    }
    case code::set_drawing_colour:
        if (const auto colour = p.field(layout::set_drawing_colour::colour))
            graphics_.graphics_colour_change(*colour);
        break;
    case code::set_point: {
        namespace f = layout::set_point;
        const auto x = p.field(f::x), y = p.field(f::y);
        const auto colour = p.field(f::colour);
        if (x && y && colour) graphics_.graphics_set_point(*x, *y, *colour);
        break;
    }
    case code::clear_graphics_screen:
        if (const auto colour = p.field(layout::clear_graphics_screen::colour))
            graphics_.graphics_clear_screen(*colour);
        break;
    case code::draw_line: {
        namespace f = layout::draw_line;
        const auto x1 = p.field(f::x1), y1 = p.field(f::y1), x2 = p.field(f::x2),
                   y2 = p.field(f::y2);
        const auto colour = p.field(f::colour);
        if (x1 && y1 && x2 && y2 && colour)
            graphics_.graphics_draw_line(*x1, *y1, *x2, *y2, *colour);
        break;
    }
    case code::draw_circle: {
        namespace f = layout::draw_circle;
        const auto radius = p.field(f::radius), x = p.field(f::x), y = p.field(f::y);
        const auto colour = p.field(f::colour);
        // The call takes the radius last although the packet carries it first.
        if (radius && x && y && colour) graphics_.graphics_draw_circle(*x, *y, *radius, *colour);
        break;
    }
    case code::read_pixel: {
        // A short packet still gets its answer: colour 0.
        namespace f = layout::read_pixel;
        const auto x = p.field(f::x), y = p.field(f::y);
        io_.output_message();
        io_.WRITE_DATA(0x01);
        io_.WRITE_DATA(x && y ? graphics_.graphics_read_pixel(*x, *y) : 0x00);
        break;
    }
    default:
        break;
    }
}

void video_control::process_vid_ctrl_message(std::uint8_t command, packet_view video_packet) {
    namespace code = request_code;
    // One comparison is enough because the graphics requests fill 0 to 7 and read_pixel is the
    // highest; a graphics request numbered above it would need its own case in the switch below.
    if (command <= code::read_pixel) {
        graphics_request(command, video_packet);
        return;
    }
    switch (command) {
    case code::select_emulation:
        if (const auto emulation = video_packet.field(layout::select_emulation::emulation))
            terminal_.select_video_emulation(*emulation);
        break;
    case code::set_text_colours: {
        const auto foreground = video_packet.field(layout::set_text_colours::foreground);
        const auto background = video_packet.field(layout::set_text_colours::background);
        // A packet with one colour missing changes neither.
        if (foreground && background) terminal_.set_text_attr(*foreground, *background);
        break;
    }
    case code::set_text_mode:
        if (const auto mode_id = video_packet.field(layout::set_text_mode::mode_id))
            terminal_.set_text_mode(*mode_id);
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
        // No data still makes a reply, a count of 0, and the transfer is then asked for no bytes,
        // whatever count the source left behind.
        if (!data) count = 0;
        // The count travels in one byte: without the limit, 300 would be cast to 44 while 300
        // bytes followed it.
        if (count > 255) count = 255;
        io_.output_message();
        io_.WRITE_DATA(static_cast<std::uint8_t>(count));
        io_.transfer_output_buffer(count, data);
        break;
    }
    default:
        break; // 49, 50, 53-255: nothing
    }
}

} // namespace mk
