// Test rig for the graphics requests: the stream reader, the dispatcher and
// video control over an in-memory link, with terminal output, the graphics
// screen, the library and its teletype over one display state. Packets go
// in as the Dragon sends them and replies come out as bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "config/config_info.hpp"
#include "core/message_io.hpp"
#include "core/message_stream.hpp"
#include "core/request_dispatch.hpp"
#include "display/graphics_screen.hpp"
#include "display/terminal_output.hpp"
#include "display/video_control.hpp"
#include "keyboard/keyboard_buffer.hpp"
#include "link/memory_link.hpp"
#include "platform/display_state.hpp"
#include "platform/event_pump.hpp"
#include "platform/graphics/bios_teletype.hpp"
#include "platform/graphics/cp437_glyphs.hpp"
#include "platform/graphics/graphics_library.hpp"
#include "platform/screen/console.hpp"

namespace mk::test {

using bytes = std::vector<std::uint8_t>;

// console-data's fonts, read once for all tests.
inline const cp437_glyphs& console_glyphs() {
    static const cp437_glyphs glyphs = cp437_glyphs::load();
    return glyphs;
}

// A packet as the Dragon sends it: escape, code, count, parameters.
inline bytes packet(std::uint8_t code, std::initializer_list<std::uint8_t> params = {}) {
    bytes out = {0xAA, 0xFF, 0xFF, code, static_cast<std::uint8_t>(params.size())};
    out.insert(out.end(), params.begin(), params.end());
    return out;
}
inline std::uint8_t hi(int v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
inline std::uint8_t lo(int v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
// The request packets by name, coordinates as 16-bit numbers.
inline bytes mode(int id) {
    return packet(0, {static_cast<std::uint8_t>(id)});
}
inline bytes cursor(int x, int y) {
    return packet(1, {hi(x), lo(x), hi(y), lo(y)});
}
inline bytes colour(int c) {
    return packet(2, {static_cast<std::uint8_t>(c)});
}
inline bytes point(int x, int y, int c) {
    return packet(3, {hi(x), lo(x), hi(y), lo(y), static_cast<std::uint8_t>(c)});
}
inline bytes clear(int c) {
    return packet(4, {static_cast<std::uint8_t>(c)});
}
inline bytes line(int x1, int y1, int x2, int y2, int c) {
    return packet(5, {hi(x1), lo(x1), hi(y1), lo(y1), hi(x2), lo(x2), hi(y2), lo(y2),
                      static_cast<std::uint8_t>(c)});
}
inline bytes circle(int x, int y, int r, int c) {
    return packet(6, {hi(r), lo(r), hi(x), lo(x), hi(y), lo(y), static_cast<std::uint8_t>(c)});
}
inline bytes read_pixel(int x, int y) {
    return packet(7, {hi(x), lo(x), hi(y), lo(y)});
}
inline const bytes pixel_reply_header = {0xAA, 0xFF, 0xFF, 0x01};

struct graphics_rig {
    memory_link link;
    message_io io{link};
    text_screen screen;
    console con{screen};
    display_state display{con};
    graphics_library graphics{display, console_glyphs()};
    bios_teletype teletype{display, console_glyphs()};
    config_info_type config = defaults();
    graphics_screen gscreen{graphics, teletype};
    terminal_output terminal{con, terminal_settings::of(config), terminal_parts{&gscreen}};
    keyboard_buffer keys;
    video_control video{io, terminal, gscreen, keys};
    request_dispatch dispatch{{nullptr, nullptr, &video, nullptr}};
    null_event_pump pump;
    message_stream stream{link, terminal, dispatch, pump};

    static config_info_type defaults() {
        config_info_type c;
        c.load_defaults();
        return c;
    }

    // Feeds the bytes through the stream reader; the reply bytes.
    bytes send(const bytes& in) {
        link.output().clear();
        link.feed(in);
        stream.process_message();
        return link.output();
    }
    bytes send(std::initializer_list<bytes> packets) {
        bytes all;
        for (const bytes& p : packets)
            all.insert(all.end(), p.begin(), p.end());
        return send(all);
    }
    void text(std::string_view s) { send(bytes(s.begin(), s.end())); }
    // Request 7's answer: the colour, or -1 if the reply was not 0x01 + one byte.
    int pixel(int x, int y) {
        const bytes reply = send(read_pixel(x, y));
        if (reply.size() != 5 ||
            !std::equal(pixel_reply_header.begin(), pixel_reply_header.end(), reply.begin()))
            return -1;
        return reply[4];
    }
    // The frame buffer's pixel, bypassing the requests.
    int frame_pixel(int x, int y) const { return display.frame().pixel(x, y); }
};

} // namespace mk::test
