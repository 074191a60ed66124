// Test rig for the graphics requests: the protocol rig (the stream reader,
// the dispatcher and the services over an in-memory link, with terminal
// output, the graphics screen, the library and its teletype over one
// display state), with the graphics packets by name, built from the
// request layouts. Packets go in as the Dragon sends them and replies come
// out as bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console_glyphs.hpp"
#include "protocol_rig.hpp"

namespace mk::test {

// The request packets by name, coordinates as 16-bit numbers.
inline bytes mode(int id) {
    return packet(request_code::set_graphics_mode, {{"mode_id", id}});
}
inline bytes cursor(int x, int y) {
    return packet(request_code::move_graphics_cursor, {{"x", x}, {"y", y}});
}
inline bytes colour(int c) {
    return packet(request_code::set_drawing_colour, {{"colour", c}});
}
inline bytes point(int x, int y, int c) {
    return packet(request_code::set_point, {{"x", x}, {"y", y}, {"colour", c}});
}
inline bytes clear(int c) {
    return packet(request_code::clear_graphics_screen, {{"colour", c}});
}
inline bytes line(int x1, int y1, int x2, int y2, int c) {
    return packet(request_code::draw_line,
                  {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}, {"colour", c}});
}
inline bytes circle(int x, int y, int r, int c) {
    return packet(request_code::draw_circle, {{"x", x}, {"y", y}, {"radius", r}, {"colour", c}});
}
inline bytes read_pixel(int x, int y) {
    return packet(request_code::read_pixel, {{"x", x}, {"y", y}});
}
inline const bytes pixel_reply_header = reply({0x01});

struct graphics_rig : protocol_rig {
    void text(std::string_view s) { send(bytes(s.begin(), s.end())); }
    // Request 7's answer: the colour, or -1 if the reply was not 0x01 + one byte.
    int pixel(int x, int y) {
        const bytes answer = send(read_pixel(x, y));
        if (answer.size() != 5 ||
            !std::equal(pixel_reply_header.begin(), pixel_reply_header.end(), answer.begin()))
            return -1;
        return answer[4];
    }
    // The frame buffer's pixel, bypassing the requests.
    int frame_pixel(int x, int y) const { return display.frame().pixel(x, y); }
};

} // namespace mk::test
