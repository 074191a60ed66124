// The simulator's vocabulary: one step per command line or script line.
//
//   text STRING                     terminal text, with C-style escapes
//   packet CODE [HEX...] [--reply=N]  a raw request; print the N reply bytes
//                                   that follow the reply header
//   read-sector DRIVE LSN FILE      FILE "-" prints the sector in hex
//   write-sector DRIVE LSN FILE     a shorter FILE is padded with zeros
//   expect-sector DRIVE LSN FILE    fails unless the sector equals FILE
//   clock | keys | expect-keys [HEX...] | query [48|52]
//   run COMMAND LINE                taken literally (no escapes)
//   emulation N | colours FG BG | mode N | sleep MS
//   draw [--mode 20|21] [--hold MS]
//   demo [--fast] [--seconds N] [--drive N] [--lsn N]
//   dir [DOSPATH] | cd [DOSPATH] | type DOSNAME
//   get DOSNAME LOCALFILE [--block=N] | put LOCALFILE DOSNAME [--block=N]
//                                   (get to "-" prints the file's bytes)
//   mkdir DOSPATH | rmdir DOSPATH | del DOSNAME
//   serial-config N BAUD_ID BITS PARITY STOPS | serial-open N | serial-close
//   serial-write TEXT | serial-read COUNT | serial-read-line [MAX]
// Script files hold one step per line; "#" starts a comment outside quotes;
// words may be quoted with "..." (\" for a quote) or '...' (literal).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dragon_sim/sim_result.hpp"

namespace mk::sim {

struct text_step {
    std::vector<std::uint8_t> bytes;
};
struct packet_step {
    std::uint8_t code = 0;
    std::vector<std::uint8_t> params;
    std::size_t reply_bytes = 0; // after the reply header; 0: no reply is read
    bool read_reply = false;
};
enum class sector_action { read, write, expect };
struct sector_step {
    sector_action action = sector_action::read;
    std::uint8_t drive = 0;
    std::uint32_t lsn = 0;
    std::string path;
};
struct clock_step {};
struct keys_step {
    std::optional<std::vector<std::uint8_t>> expected; // set for expect-keys
};
struct query_step {
    std::uint8_t code = 48;
};
struct run_step {
    std::string line;
};
struct emulation_step {
    std::uint8_t code = 0;
};
struct colours_step {
    std::uint8_t foreground = 15;
    std::uint8_t background = 0;
};
struct mode_step {
    std::uint8_t mode = 1;
};
struct sleep_step {
    std::uint32_t ms = 0;
};
struct draw_step {
    std::uint8_t mode = 21;    // 20 or 21
    std::uint32_t hold_ms = 0; // how long the picture stays before mode 0
};
struct demo_step {
    bool fast = false;                    // no pauses between the parts
    std::optional<std::uint32_t> seconds; // how long to echo keys; unset: until the link closes
    std::uint8_t drive = 0;
    std::uint32_t lsn = 1023;
};

// --- files, directories and the serial port (the file service) -------------
// The block size of get and put unless --block says otherwise.
inline constexpr std::uint16_t default_transfer_block = 32768;
// The room of one line read by type and serial-read-line.
inline constexpr std::uint16_t default_line_room = 256;

struct dir_step {
    std::string path; // empty: the current directory
    bool all = false; // . and .. too
};
struct cd_step {
    std::string path; // empty: only report the current directory
};
enum class transfer_direction { get, put };
struct transfer_step {
    transfer_direction direction = transfer_direction::get;
    std::string dos_name;
    std::string local_path;
    std::uint16_t block = default_transfer_block;
};
struct type_step {
    std::string dos_name;
};
enum class name_action { make_dir, remove_dir, delete_file };
struct name_step {
    name_action action = name_action::make_dir;
    std::string dos_name;
};
struct serial_config_step {
    std::uint8_t port = 1;
    std::uint8_t baud_id = 6;
    std::uint8_t bits = 8;
    std::uint8_t parity = 0;
    std::uint8_t stops = 1;
};
struct serial_open_step {
    std::uint8_t port = 1;
};
struct serial_write_step {
    std::vector<std::uint8_t> bytes;
};
struct serial_read_step {
    bool line = false;       // serial-read-line: up to the first LF after a CR
    std::uint16_t count = 0; // exactly this many bytes; for a line, the most
};
struct serial_close_step {};

using step =
    std::variant<text_step, packet_step, sector_step, clock_step, keys_step, query_step, run_step,
                 emulation_step, colours_step, mode_step, sleep_step, draw_step, demo_step,
                 dir_step, cd_step, transfer_step, type_step, name_step, serial_config_step,
                 serial_open_step, serial_write_step, serial_read_step, serial_close_step>;

struct script_line {
    std::size_t line_no = 0; // 1-based
    std::string source;      // the line as written
    step action;
};

// Splits a line into words, honouring quotes; stops at a "#" that starts a word.
result<std::vector<std::string>> split_words(std::string_view line);

// One step from its words (the first word names it).
result<step> parse_step(std::span<const std::string> words);

// Every line of a script; an error names the line ("line 3: ...").
result<std::vector<script_line>> parse_script(std::string_view text);

// The list of steps for --help.
std::string steps_help();

} // namespace mk::sim
