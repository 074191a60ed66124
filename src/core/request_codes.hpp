// The request codes of the link protocol, written once. Every code from 0 to
// 255 has one row: its name (as the trace shows it), the service that owns
// it, and the fewest parameter bytes it needs to be carried out in full.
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
// A packet that brings fewer than min_params bytes is still read whole and
// handed to its owner, which decides what a short packet does (each
// service's header says); the parameters the packet did bring are all the
// service can see.
#pragma once

#include <array>
#include <cstddef>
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

// What the program knows of one request code.
struct request_info {
    std::uint8_t code = 0;
    const char* name = "";
    request_owner owner = request_owner::none;
    std::uint8_t min_params = 0;
};

// One row of the written table: a single code, or a run of codes that share
// their name, owner and minimum.
struct request_row {
    constexpr request_row(std::uint8_t code, const char* row_name, request_owner row_owner,
                          std::uint8_t row_min)
        : request_row(code, code, row_name, row_owner, row_min) {}
    constexpr request_row(std::uint8_t first_code, std::uint8_t last_code, const char* row_name,
                          request_owner row_owner, std::uint8_t row_min)
        : first(first_code), last(last_code), name(row_name), owner(row_owner),
          min_params(row_min) {}

    std::uint8_t first;
    std::uint8_t last;
    const char* name;
    request_owner owner;
    std::uint8_t min_params;
};

namespace request_table_detail {
using enum request_owner;
namespace c = request_code;

// In code order, every code once.
inline constexpr request_row rows[] = {
    {c::set_graphics_mode, "set graphics mode", video, 1},         // mode id
    {c::move_graphics_cursor, "move graphics cursor", video, 4},   // x, y
    {c::set_drawing_colour, "set drawing colour", video, 1},       // colour
    {c::set_point, "set point", video, 5},                         // x, y, colour
    {c::clear_graphics_screen, "clear graphics screen", video, 1}, // colour
    {c::draw_line, "draw line", video, 9},                         // x1, y1, x2, y2, colour
    {c::draw_circle, "draw circle", video, 7},                     // radius, x, y, colour
    {c::read_pixel, "read pixel", video, 4},                       // x, y
    {c::create_file, "create file", file, 1},                      // acc_mode, name
    {c::open_file, "open", file, 1},                               // acc_mode, name
    {c::change_dir, "change directory", file, 0},                  // name
    {c::close_file, "close", file, 1},                             // fcb
    {c::delete_file, "delete file", file, 0},                      // name
    {c::make_dir, "make directory", file, 0},                      // name
    {c::read_block, "read block", file, 3},                        // fcb, block_size
    {c::read_line, "read line", file, 3},                          // fcb, block_size
    {c::seek_file, "seek", file, 5},                               // fcb, file_posn
    {c::write_block, "write block", file, 3},                      // fcb, block_size
    {c::write_line, "write line", file, 3},                        // fcb, block_size
    {c::get_file_size, "get file size", file, 1},                  // fcb
    {c::get_file_posn, "get file position", file, 1},              // fcb
    {c::run_command, "run command line", misc, 0},                 // the line, zero ended
    {c::select_emulation, "select emulation", video, 1},           // emulation code
    {c::read_sector, "read sector", hdisk, 5},                     // drive, LSN
    {c::write_sector, "write sector", hdisk, 5},                   // drive, LSN
    {c::end_of_file, "test end of file", file, 1},                 // fcb
    {c::set_file_size, "set file size", file, 5},                  // fcb, file_size
    {c::delete_dir, "delete directory", file, 0},                  // name
    {c::read_dir_entry, "read directory entry", file, 3},          // fcb, entry_no
    {c::set_text_colours, "set text colours", video, 2},           // foreground, background
    {c::set_text_mode, "set text mode", video, 1},                 // mode id
    {c::input_ready, "test input ready", file, 1},                 // fcb
    {c::set_serial_parameters, "set serial parameters", file, 5}, // port, baud, bits, parity, stops
    {c::read_clock, "read date and time", misc, 0},
    {34, 47, "no service", none, 0},
    {c::query_48, "query 48", video, 0},
    {49, 50, "no action", video, 0},
    {c::read_keyboard_buffer, "read keyboard buffer", video, 0},
    {c::query_52, "query 52", video, 0},
    {53, 255, "no action", video, 0},
};

constexpr bool rows_cover_every_code_once() {
    int next = 0;
    for (const request_row& r : rows) {
        if (r.first != next || r.last < r.first) return false;
        next = r.last + 1;
    }
    return next == 256;
}
static_assert(rows_cover_every_code_once(), "the request table must list 0-255 in order, once");

constexpr std::array<request_info, 256> expand() {
    std::array<request_info, 256> infos{};
    for (const request_row& r : rows)
        for (int code = r.first; code <= r.last; ++code)
            infos[static_cast<std::size_t>(code)] = {static_cast<std::uint8_t>(code), r.name,
                                                     r.owner, r.min_params};
    return infos;
}

inline constexpr std::array<request_info, 256> infos = expand();
} // namespace request_table_detail

constexpr const request_info& request_info_of(std::uint8_t code) {
    return request_table_detail::infos[code];
}

} // namespace mk
