// The request codes of the link protocol, written once, and the services
// that own them:
//
//   0-7      video   graphics screen: mode, cursor, colour, point, clear,
//                    line, circle, read pixel (7 replies)
//   8-20     file    create, open, change dir, close, delete, make dir, read
//                    block and line, seek, write block and line, size, position
//   21       misc    run a command line (no reply)
//   22       video   select the terminal emulation
//   23, 24   hdisk   read and write a sector
//   25-28    file    end of file, set size, delete dir, directory entry
//   29, 30   video   text colours, text mode
//   31, 32   file    input ready, serial settings (32 has no reply)
//   33       misc    the date and time
//   34-47    none    no service: the packet is dropped, no reply
//   48-255   video   48 and 52 queries, 51 the keyboard buffer, the rest
//                    accepted with no action and no reply
//
// The table of every code (name, owner, parameter layout) is in
// core/request_layouts.hpp.
#pragma once

#include <cstdint>

namespace mk {

enum class request_owner { hdisk, misc, video, file, none };

// The codes the program acts on by name.
namespace request_code {
inline constexpr std::uint8_t set_graphics_mode = 0;
inline constexpr std::uint8_t move_graphics_cursor = 1;
inline constexpr std::uint8_t set_drawing_colour = 2;
inline constexpr std::uint8_t set_point = 3;
inline constexpr std::uint8_t clear_graphics_screen = 4;
inline constexpr std::uint8_t draw_line = 5;
inline constexpr std::uint8_t draw_circle = 6;
inline constexpr std::uint8_t read_pixel = 7;
inline constexpr std::uint8_t create_file = 8;
inline constexpr std::uint8_t open_file = 9;
inline constexpr std::uint8_t change_dir = 10;
inline constexpr std::uint8_t close_file = 11;
inline constexpr std::uint8_t delete_file = 12;
inline constexpr std::uint8_t make_dir = 13;
inline constexpr std::uint8_t read_block = 14;
inline constexpr std::uint8_t read_line = 15;
inline constexpr std::uint8_t seek_file = 16;
inline constexpr std::uint8_t write_block = 17;
inline constexpr std::uint8_t write_line = 18;
inline constexpr std::uint8_t get_file_size = 19;
inline constexpr std::uint8_t get_file_posn = 20;
inline constexpr std::uint8_t run_command = 21;
inline constexpr std::uint8_t select_emulation = 22;
inline constexpr std::uint8_t read_sector = 23;
inline constexpr std::uint8_t write_sector = 24;
inline constexpr std::uint8_t end_of_file = 25;
inline constexpr std::uint8_t set_file_size = 26;
inline constexpr std::uint8_t delete_dir = 27;
inline constexpr std::uint8_t read_dir_entry = 28;
inline constexpr std::uint8_t set_text_colours = 29;
inline constexpr std::uint8_t set_text_mode = 30;
inline constexpr std::uint8_t input_ready = 31;
inline constexpr std::uint8_t set_serial_parameters = 32;
inline constexpr std::uint8_t read_clock = 33;
inline constexpr std::uint8_t query_48 = 48;
inline constexpr std::uint8_t read_keyboard_buffer = 51;
inline constexpr std::uint8_t query_52 = 52;
} // namespace request_code

// The owning service's name, for tables and messages.
constexpr const char* owner_name(request_owner owner) {
    switch (owner) {
    case request_owner::hdisk:
        return "virtual hard disks";
    case request_owner::misc:
        return "system services";
    case request_owner::video:
        return "video control";
    case request_owner::file:
        return "file service";
    case request_owner::none:
        break;
    }
    return "none";
}

} // namespace mk
