// The request table of the link protocol: every code from 0 to 255 has one
// row with its name (as the trace shows it), the service that owns it, the
// layout of its parameters and what data, if any, follows the packet.
//
// A layout lists a request's fields in order: name, offset into the
// parameters, width. Numbers are unsigned and big-endian unless the field is
// a signed byte; a name or a command line runs from its offset to its
// terminator, or to the end of the parameters when it has none:
//
//   code  request                fields (offset:width)
//   0     set graphics mode      mode_id 0:1 (signed)
//   1     move graphics cursor   x 0:2, y 2:2
//   2, 4  drawing colour, clear  colour 0:1
//   3     set point              x 0:2, y 2:2, colour 4:1
//   5     draw line              x1 0:2, y1 2:2, x2 4:2, y2 6:2, colour 8:1
//   6     draw circle            radius 0:2, x 2:2, y 4:2, colour 6:1
//   7     read pixel             x 0:2, y 2:2
//   8, 9  create, open           acc_mode 0:1, name from 1 (to CR)
//   10, 12, 13, 27               name from 0 (to CR)
//   11, 19, 20, 25, 31           fcb 0:1 (signed)
//   14, 15, 17, 18               fcb 0:1, block_size 1:2 (17, 18: block_size
//                                bytes of data follow the packet)
//   16    seek                   fcb 0:1, file_posn 1:4
//   26    set file size          fcb 0:1, file_size 1:4
//   28    read directory entry   fcb 0:1, entry_no 1:2
//   21    run command line       command_string from 0 (to a zero byte)
//   22    select emulation       emulation 0:1
//   23, 24  read, write sector   drive 0:1, lsn 1:4 (24: sector_size bytes
//                                of data follow the packet)
//   29    set text colours       foreground 0:1, background 1:1 (signed)
//   30    set text mode          mode_id 0:1 (signed)
//   32    set serial parameters  port_id, baud_id, data_bits, parity_id,
//                                stop_bits 0-4, one signed byte each
//   33, 48-255                   none
//
// min_params, the end of the last fixed-width field, is the fewest bytes a
// request needs to be carried out in full. A packet that brings fewer is
// still read whole and handed to its owner, which decides what a short
// packet does (each service's header says); the parameters the packet did
// bring are all the service can see.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/request_codes.hpp"

namespace mk {

enum class field_kind : std::uint8_t {
    byte,        // unsigned 8-bit
    signed_byte, // signed 8-bit
    mode_byte,   // unsigned 8-bit of mode bits (acc_mode), shown in hex
    word,        // unsigned 16-bit, big-endian
    long_word,   // unsigned 32-bit, big-endian
    name,        // a path name: up to its first CR (or NUL)
    line,        // a command line: up to its first zero byte
};

// Bytes a field of this kind takes; 0 for a text that runs to its end.
constexpr std::uint8_t width_of(field_kind kind) {
    switch (kind) {
    case field_kind::word:
        return 2;
    case field_kind::long_word:
        return 4;
    case field_kind::name:
    case field_kind::line:
        return 0;
    default:
        return 1;
    }
}

// What a text field's writer puts after it. A reader also ends a name at a
// NUL, and either text at the end of the parameters.
inline constexpr std::uint8_t name_end = 0x0D; // CR
inline constexpr std::uint8_t line_end = 0x00;

// One field of a request's parameters.
struct request_field {
    const char* name = "";
    std::uint8_t offset = 0;
    field_kind kind = field_kind::byte;

    constexpr std::uint8_t width() const { return width_of(kind); }
    constexpr bool is_text() const { return width() == 0; }
    constexpr bool is_number() const { return !is_text(); }
};

// A field that knows its kind, so that reading it gives the right type
// (packet_view::field) and writing it the right width.
template <field_kind K> struct typed_field : request_field {
    constexpr typed_field(const char* field_name, std::uint8_t field_offset)
        : request_field{field_name, field_offset, K} {}
};
using byte_field = typed_field<field_kind::byte>;
using signed_field = typed_field<field_kind::signed_byte>;
using mode_field = typed_field<field_kind::mode_byte>;
using word_field = typed_field<field_kind::word>;
using long_field = typed_field<field_kind::long_word>;
using name_field = typed_field<field_kind::name>;
using line_field = typed_field<field_kind::line>;

// The access modes of create (8) and open (9): create takes write and
// update, open read, write, update and directory.
namespace access_mode {
inline constexpr std::uint8_t read = 1;         // open: an existing file, read only ("rb")
inline constexpr std::uint8_t write = 2;        // create "wb"; open "r+b"
inline constexpr std::uint8_t update = 3;       // create "w+b"; open "r+b"
inline constexpr std::uint8_t directory = 0x81; // open: a directory listing
} // namespace access_mode

// The layouts, one namespace per request (named as in request_code); the
// requests that share a layout name the same namespace.
namespace layout {

namespace set_graphics_mode {
inline constexpr signed_field mode_id{"mode_id", 0};
inline constexpr request_field fields[] = {mode_id};
} // namespace set_graphics_mode
namespace move_graphics_cursor {
inline constexpr word_field x{"x", 0};
inline constexpr word_field y{"y", 2};
inline constexpr request_field fields[] = {x, y};
} // namespace move_graphics_cursor
namespace set_drawing_colour {
inline constexpr byte_field colour{"colour", 0};
inline constexpr request_field fields[] = {colour};
} // namespace set_drawing_colour
namespace set_point {
inline constexpr word_field x{"x", 0};
inline constexpr word_field y{"y", 2};
inline constexpr byte_field colour{"colour", 4};
inline constexpr request_field fields[] = {x, y, colour};
} // namespace set_point
namespace clear_graphics_screen = set_drawing_colour;
namespace draw_line {
inline constexpr word_field x1{"x1", 0};
inline constexpr word_field y1{"y1", 2};
inline constexpr word_field x2{"x2", 4};
inline constexpr word_field y2{"y2", 6};
inline constexpr byte_field colour{"colour", 8};
inline constexpr request_field fields[] = {x1, y1, x2, y2, colour};
} // namespace draw_line
namespace draw_circle {
// The radius comes first, unlike the order of the drawing operation's arguments.
inline constexpr word_field radius{"radius", 0};
inline constexpr word_field x{"x", 2};
inline constexpr word_field y{"y", 4};
inline constexpr byte_field colour{"colour", 6};
inline constexpr request_field fields[] = {radius, x, y, colour};
} // namespace draw_circle
namespace read_pixel = move_graphics_cursor;

namespace create_file {
inline constexpr mode_field acc_mode{"acc_mode", 0};
inline constexpr name_field name{"name", 1};
inline constexpr request_field fields[] = {acc_mode, name};
} // namespace create_file
namespace open_file = create_file;
namespace change_dir {
inline constexpr name_field name{"name", 0};
inline constexpr request_field fields[] = {name};
} // namespace change_dir
namespace delete_file = change_dir;
namespace make_dir = change_dir;
namespace delete_dir = change_dir;
namespace close_file {
inline constexpr signed_field fcb{"fcb", 0};
inline constexpr request_field fields[] = {fcb};
} // namespace close_file
namespace get_file_size = close_file;
namespace get_file_posn = close_file;
namespace end_of_file = close_file;
namespace input_ready = close_file;
namespace read_block {
inline constexpr signed_field fcb{"fcb", 0};
inline constexpr word_field block_size{"block_size", 1};
inline constexpr request_field fields[] = {fcb, block_size};
} // namespace read_block
namespace read_line = read_block;
namespace write_block = read_block;
namespace write_line = read_block;
namespace seek_file {
inline constexpr signed_field fcb{"fcb", 0};
inline constexpr long_field file_posn{"file_posn", 1};
inline constexpr request_field fields[] = {fcb, file_posn};
} // namespace seek_file
namespace set_file_size {
inline constexpr signed_field fcb{"fcb", 0};
inline constexpr long_field file_size{"file_size", 1};
inline constexpr request_field fields[] = {fcb, file_size};
} // namespace set_file_size
namespace read_dir_entry {
inline constexpr signed_field fcb{"fcb", 0};
inline constexpr word_field entry_no{"entry_no", 1};
inline constexpr request_field fields[] = {fcb, entry_no};
} // namespace read_dir_entry
namespace set_serial_parameters {
inline constexpr signed_field port_id{"port_id", 0};
inline constexpr signed_field baud_id{"baud_id", 1};
inline constexpr signed_field data_bits{"data_bits", 2};
inline constexpr signed_field parity_id{"parity_id", 3};
inline constexpr signed_field stop_bits{"stop_bits", 4};
inline constexpr request_field fields[] = {port_id, baud_id, data_bits, parity_id, stop_bits};
} // namespace set_serial_parameters

namespace run_command {
inline constexpr line_field command_string{"command_string", 0};
inline constexpr request_field fields[] = {command_string};
} // namespace run_command

namespace select_emulation {
inline constexpr byte_field emulation{"emulation", 0};
inline constexpr request_field fields[] = {emulation};
} // namespace select_emulation
namespace read_sector {
inline constexpr byte_field drive{"drive", 0};
inline constexpr long_field lsn{"lsn", 1};
inline constexpr request_field fields[] = {drive, lsn};
} // namespace read_sector
namespace write_sector = read_sector;
namespace set_text_colours {
inline constexpr signed_field foreground{"foreground", 0};
inline constexpr signed_field background{"background", 1};
inline constexpr request_field fields[] = {foreground, background};
} // namespace set_text_colours
namespace set_text_mode = set_graphics_mode;

} // namespace layout

// What the program knows of one request code.
struct request_info {
    std::uint8_t code = 0;
    const char* name = "";
    request_owner owner = request_owner::none;
    std::span<const request_field> fields;
    // The data that follows the packet on the link, outside param_count
    // (nullptr: none); its length is named by a setting or a field.
    const char* data_after = nullptr;
    std::uint8_t min_params = 0;
};

// The end of the last fixed-width field: the bytes a request needs in full.
constexpr std::uint8_t fixed_extent(std::span<const request_field> fields) {
    std::size_t end = 0;
    for (const request_field& f : fields)
        if (f.offset + std::size_t{f.width()} > end) end = f.offset + std::size_t{f.width()};
    return static_cast<std::uint8_t>(end);
}

// One row of the written table: a single code, or a run of codes that share
// their name, owner and (empty) layout.
struct request_row {
    constexpr request_row(std::uint8_t code, const char* row_name, request_owner row_owner,
                          std::span<const request_field> row_fields = {},
                          const char* row_data_after = nullptr)
        : first(code), last(code), name(row_name), owner(row_owner), fields(row_fields),
          data_after(row_data_after) {}
    constexpr request_row(std::uint8_t first_code, std::uint8_t last_code, const char* row_name,
                          request_owner row_owner)
        : first(first_code), last(last_code), name(row_name), owner(row_owner) {}

    std::uint8_t first;
    std::uint8_t last;
    const char* name;
    request_owner owner;
    std::span<const request_field> fields;
    const char* data_after = nullptr;
};

namespace request_table_detail {
using enum request_owner;
namespace c = request_code;
namespace l = layout;

// In code order, every code once.
inline constexpr request_row rows[] = {
    {c::set_graphics_mode, "set graphics mode", video, l::set_graphics_mode::fields},
    {c::move_graphics_cursor, "move graphics cursor", video, l::move_graphics_cursor::fields},
    {c::set_drawing_colour, "set drawing colour", video, l::set_drawing_colour::fields},
    {c::set_point, "set point", video, l::set_point::fields},
    {c::clear_graphics_screen, "clear graphics screen", video, l::clear_graphics_screen::fields},
    {c::draw_line, "draw line", video, l::draw_line::fields},
    {c::draw_circle, "draw circle", video, l::draw_circle::fields},
    {c::read_pixel, "read pixel", video, l::read_pixel::fields},
    {c::create_file, "create file", file, l::create_file::fields},
    {c::open_file, "open", file, l::open_file::fields},
    {c::change_dir, "change directory", file, l::change_dir::fields},
    {c::close_file, "close", file, l::close_file::fields},
    {c::delete_file, "delete file", file, l::delete_file::fields},
    {c::make_dir, "make directory", file, l::make_dir::fields},
    {c::read_block, "read block", file, l::read_block::fields},
    {c::read_line, "read line", file, l::read_line::fields},
    {c::seek_file, "seek", file, l::seek_file::fields},
    {c::write_block, "write block", file, l::write_block::fields, "block_size bytes"},
    {c::write_line, "write line", file, l::write_line::fields, "block_size bytes"},
    {c::get_file_size, "get file size", file, l::get_file_size::fields},
    {c::get_file_posn, "get file position", file, l::get_file_posn::fields},
    {c::run_command, "run command line", misc, l::run_command::fields},
    {c::select_emulation, "select emulation", video, l::select_emulation::fields},
    {c::read_sector, "read sector", hdisk, l::read_sector::fields},
    {c::write_sector, "write sector", hdisk, l::write_sector::fields, "sector_size bytes"},
    {c::end_of_file, "test end of file", file, l::end_of_file::fields},
    {c::set_file_size, "set file size", file, l::set_file_size::fields},
    {c::delete_dir, "delete directory", file, l::delete_dir::fields},
    {c::read_dir_entry, "read directory entry", file, l::read_dir_entry::fields},
    {c::set_text_colours, "set text colours", video, l::set_text_colours::fields},
    {c::set_text_mode, "set text mode", video, l::set_text_mode::fields},
    {c::input_ready, "test input ready", file, l::input_ready::fields},
    {c::set_serial_parameters, "set serial parameters", file, l::set_serial_parameters::fields},
    {c::read_clock, "read date and time", misc},
    {34, 47, "no service", none},
    {c::query_48, "query 48", video},
    {49, 50, "no action", video},
    {c::read_keyboard_buffer, "read keyboard buffer", video},
    {c::query_52, "query 52", video},
    {53, 255, "no action", video},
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

// Each layout's fields follow one another without gap or overlap, from
// offset 0, and only the last may run to the end of the parameters.
constexpr bool layouts_are_contiguous() {
    for (const request_row& r : rows) {
        std::size_t next = 0;
        for (std::size_t i = 0; i < r.fields.size(); ++i) {
            const request_field& f = r.fields[i];
            if (f.offset != next) return false;
            if (f.is_text() && i + 1 != r.fields.size()) return false;
            next = f.offset + std::size_t{f.width()};
        }
        if (next > 255) return false;
    }
    return true;
}
static_assert(layouts_are_contiguous(),
              "a request layout has a gap, an overlap or a text not last");

constexpr std::array<request_info, 256> expand() {
    std::array<request_info, 256> infos{};
    for (const request_row& r : rows)
        for (int code = r.first; code <= r.last; ++code)
            infos[static_cast<std::size_t>(code)] = {
                static_cast<std::uint8_t>(code), r.name, r.owner, r.fields, r.data_after,
                fixed_extent(r.fields)};
    return infos;
}

inline constexpr std::array<request_info, 256> infos = expand();
} // namespace request_table_detail

constexpr const request_info& request_info_of(std::uint8_t code) {
    return request_table_detail::infos[code];
}

// The rows of the table as written (runs of codes kept together).
constexpr std::span<const request_row> request_rows() {
    return request_table_detail::rows;
}

// The field of request `code` called `name`, or nullptr.
constexpr const request_field* find_field(std::uint8_t code, std::string_view name) {
    for (const request_field& f : request_info_of(code).fields)
        if (name == f.name) return &f;
    return nullptr;
}

} // namespace mk
