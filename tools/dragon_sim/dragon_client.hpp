// The Dragon's side of the link protocol: terminal text and request packets
// going out, replies coming back, each read bounded by a time-out.
//
// Stream layout (both directions share the escape 0xAA 0xFF 0xFF):
//   text      raw bytes; they can never contain 0xAA 0xFF 0xFF, which always
//             starts a packet, so send_text refuses text that would form it
//   request   0xAA 0xFF 0xFF, code (1), param_count (1), params (param_count),
//             then any data the request defines (the sector of a disk write)
//   reply     0xAA 0xFF 0xFF, then the bytes the request defines; there is no
//             length field: the Dragon knows from its request what follows
// Multi-byte numbers are unsigned big-endian. Parameters are built from the
// request layouts of core/request_layouts.hpp.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocol_bytes.hpp"
#include "core/reply_status.hpp"
#include "core/request_codes.hpp"
#include "core/request_layouts.hpp"
#include "dragon_sim/sim_result.hpp"
#include "dragon_sim/stream_connection.hpp"

namespace mk::sim {

// The protocol's codes (request_code), layouts, reply statuses
// (reply_status), access modes (access_mode) and framing bytes (protocol)
// are the server's own tables, shared through the header-only protocol
// target: the packets here are built from the same layouts the server reads.

// The largest data block of one read or write request (a 16-bit count).
inline constexpr std::size_t max_file_block = 65535;

// The longest command line request 21 carries: 255 parameter bytes, one of
// them the terminating zero.
inline constexpr std::size_t max_command_line = 254;

struct sector_reply {
    std::uint8_t status = 0;
    std::vector<std::uint8_t> data; // sector_size bytes when status is 0, else empty
};

// The six-byte date and time of request 33, year modulo 100.
struct clock_reading {
    std::uint8_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hours = 0;
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;

    // Years 0-69 are taken as 2000-2069, 70-99 as 1970-1999.
    int full_year() const { return year < 70 ? 2000 + year : 1900 + year; }
    // "2026-12-22 15:40:01"
    std::string text() const;
    std::array<std::uint8_t, 6> raw() const { return {year, month, day, hours, minutes, seconds}; }
};

// Replies of the file requests. A status other than 0 comes with nothing else.
struct fcb_reply {
    std::uint8_t status = 0;
    std::uint8_t fcb = 0; // valid when status is 0
};
// change_dir and read_dir_entry: a name sent with its CR, which is cut off here.
struct name_reply {
    std::uint8_t status = 0;
    std::string name;
};
struct data_reply {
    std::uint8_t status = 0;
    std::vector<std::uint8_t> data; // count bytes when status is 0, else empty
};
struct count_reply {
    std::uint8_t status = 0;
    std::uint16_t count = 0; // bytes written when status is 0
};
struct number_reply {
    std::uint8_t status = 0;
    std::uint32_t value = 0; // size or position when status is 0
};

class dragon_client {
  public:
    explicit dragon_client(stream_connection& link,
                           std::chrono::milliseconds reply_timeout = std::chrono::seconds(5));

    void set_reply_timeout(std::chrono::milliseconds t) { reply_timeout_ = t; }
    std::chrono::milliseconds reply_timeout() const { return reply_timeout_; }
    // True once the server has closed the link.
    bool link_closed() const { return link_.closed_by_peer(); }

    // --- raw stream -------------------------------------------------------
    // Terminal text, sent as it is. Refused (nothing sent) when it would
    // complete 0xAA 0xFF 0xFF, counting text sent since the last packet.
    result<done> send_text(std::span<const std::uint8_t> text);
    result<done> send_text(std::string_view text);
    // One request packet, optionally followed by the request's data block.
    result<done> send_packet(std::uint8_t code, std::span<const std::uint8_t> params,
                             std::span<const std::uint8_t> data = {});
    // Each read below waits at most the reply time-out for its bytes.
    // The reply header; any other byte first is a protocol error.
    result<done> read_reply_header();
    // Bytes of a reply body.
    result<done> read_bytes(std::span<std::uint8_t> out);
    // Waits up to `wait` for the first byte of a reply, consuming nothing;
    // for a caller that is prepared to wait longer than the time-out (the
    // server does not read the link while a menu is open on the PC).
    result<bool> reply_ready(std::chrono::milliseconds wait);
    // Header, then n bytes, which are returned.
    result<std::vector<std::uint8_t>> read_reply(std::size_t n);

    // --- typed requests ---------------------------------------------------
    result<sector_reply> read_sector(std::uint8_t drive, std::uint32_t lsn,
                                     std::uint16_t sector_size);
    // As read_sector, into caller memory of sector_size bytes (no allocation);
    // the result is the status byte, and out holds the sector when it is 0.
    result<std::uint8_t> read_sector_into(std::uint8_t drive, std::uint32_t lsn,
                                          std::span<std::uint8_t> out);
    // data is one sector; the result is the status byte.
    result<std::uint8_t> write_sector(std::uint8_t drive, std::uint32_t lsn,
                                      std::span<const std::uint8_t> data);
    result<clock_reading> read_clock();
    // The keys typed on the PC since the last fetch (request 51).
    result<std::vector<std::uint8_t>> keyboard();
    // The reply to a request 51 already sent (see reply_ready).
    result<std::vector<std::uint8_t>> read_keyboard_reply();
    // Runs a PC command line (request 21; the server sends no reply).
    result<done> run_command(std::string_view line);
    result<done> select_emulation(std::uint8_t code);
    result<done> set_colours(std::uint8_t foreground, std::uint8_t background);
    result<done> set_text_mode(std::uint8_t mode);
    // Request 48 or 52: always answered with two bytes (0x01 0x01).
    result<std::array<std::uint8_t, 2>> query(std::uint8_t code = request_code::query_48);

    // --- graphics screen (coordinates 0xFFFF and colour 0xFF mean "current")
    result<done> graphics_mode(std::uint8_t mode_id);
    result<done> graphics_clear(std::uint8_t colour);
    result<done> graphics_colour(std::uint8_t colour);
    result<done> graphics_cursor(std::uint16_t x, std::uint16_t y);
    result<done> graphics_point(std::uint16_t x, std::uint16_t y, std::uint8_t colour);
    result<done> graphics_line(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
                               std::uint16_t y2, std::uint8_t colour);
    result<done> graphics_circle(std::uint16_t x, std::uint16_t y, std::uint16_t radius,
                                 std::uint8_t colour);
    result<std::uint8_t> read_pixel(std::uint16_t x, std::uint16_t y);

    // --- files, directories and serial ports ----------------------------
    // Names are DOS names, sent with a CR at the end; a name holding a CR, or
    // too long for the packet, is refused before anything is sent. Every
    // status the request may answer is a success here (check .status); any
    // other byte, or a reply that breaks the format, is an error.
    result<fcb_reply> create(std::uint8_t mode, std::string_view name);
    result<fcb_reply> open(std::uint8_t mode, std::string_view name);
    // An empty name changes nothing and reports the current directory.
    result<name_reply> change_dir(std::string_view name);
    result<std::uint8_t> close(std::uint8_t fcb);
    result<std::uint8_t> delete_file(std::string_view name);
    result<std::uint8_t> make_dir(std::string_view name);
    result<std::uint8_t> delete_dir(std::string_view name);
    result<data_reply> read_block(std::uint8_t fcb, std::uint16_t n);
    result<data_reply> read_line(std::uint8_t fcb, std::uint16_t n);
    // As read_block / read_line, reusing into's buffer (no allocation once
    // it has grown to n).
    result<done> read_block_into(std::uint8_t fcb, std::uint16_t n, data_reply& into);
    result<done> read_line_into(std::uint8_t fcb, std::uint16_t n, data_reply& into);
    result<std::uint8_t> seek(std::uint8_t fcb, std::uint32_t position);
    // At most max_file_block bytes; the data follows the packet.
    result<count_reply> write_block(std::uint8_t fcb, std::span<const std::uint8_t> data);
    result<count_reply> write_line(std::uint8_t fcb, std::span<const std::uint8_t> data);
    result<number_reply> file_size(std::uint8_t fcb);
    result<number_reply> file_position(std::uint8_t fcb);
    // reply_status::end_of_file at the end, else done.
    result<std::uint8_t> end_of_file(std::uint8_t fcb);
    result<std::uint8_t> set_file_size(std::uint8_t fcb, std::uint32_t size);
    result<name_reply> read_dir_entry(std::uint8_t fcb, std::uint16_t entry_no);
    // done when the serial port has input waiting, else reply_status::no_input.
    result<std::uint8_t> input_ready(std::uint8_t fcb);
    // Stored for the next open of COMport (request 32; no reply).
    result<done> set_serial(std::uint8_t port, std::uint8_t baud_id, std::uint8_t bits,
                            std::uint8_t parity, std::uint8_t stops);

  private:
    sim_clock::time_point deadline() const { return sim_clock::now() + reply_timeout_; }
    // A failed read as a message: a time-out names the time waited and what
    // the server may be waiting on for request `code` (-1: not known).
    std::string read_error(const std::string& error, int code = -1) const;
    // "WHAT within N s: the server may be waiting on ...".
    std::string waited(const char* what, int code) const;
    // A failed reply of request `code` as a message with context.
    std::string reply_error(std::uint8_t code, const std::string& error) const;
    template <typename T>
    result<T> reply_failure(std::uint8_t code, const std::string& error) const {
        return result<T>::failure(reply_error(code, error));
    }
    result<done> read_body(std::uint8_t code, std::span<std::uint8_t> out);
    // Header and status byte of a file request's reply; the status must be
    // one of `allowed`.
    result<std::uint8_t> read_file_status(std::uint8_t code,
                                          std::initializer_list<std::uint8_t> allowed);
    // A request whose parameters are the name (and CR), after acc_mode for
    // create and open.
    result<done> send_named(std::uint8_t code, std::optional<std::uint8_t> acc_mode,
                            std::string_view name);
    result<fcb_reply> open_request(std::uint8_t code, std::uint8_t mode, std::string_view name);
    result<std::uint8_t> name_request(std::uint8_t code, std::string_view name);
    result<std::uint8_t> status_request(std::uint8_t code, std::span<const std::uint8_t> params,
                                        std::initializer_list<std::uint8_t> allowed);
    result<done> read_data(std::uint8_t code, std::uint8_t fcb, std::uint16_t n, data_reply& into);
    result<count_reply> write_data(std::uint8_t code, std::uint8_t fcb,
                                   std::span<const std::uint8_t> data);
    result<number_reply> number_request(std::uint8_t code, std::uint8_t fcb);
    // Status 0's length byte and the name ending in CR.
    result<std::string> read_cr_name(std::uint8_t code);

    stream_connection& link_;
    std::chrono::milliseconds reply_timeout_;
    // How far the text sent since the last packet has come into the escape:
    // 0 nothing, 1 it ends in 0xAA, 2 it ends in 0xAA 0xFF.
    int text_state_ = 0;
    std::vector<std::uint8_t> frame_; // reused for each packet's head
};

// The request's name for messages, e.g. "read sector" (the request table's).
std::string request_name(std::uint8_t code);

// What a file service status means for request `code`, for messages:
// "no such file", "end of file", ...
std::string status_meaning(std::uint8_t code, std::uint8_t status);

} // namespace mk::sim
