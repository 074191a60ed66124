// The simulator's vocabulary: one step per command line or script line.
//
//   text STRING                     terminal text, with C-style escapes
//   packet CODE [HEX...] [--reply=N]  a raw request; print N reply bytes
//   read-sector DRIVE LSN FILE      FILE "-" prints the sector in hex
//   write-sector DRIVE LSN FILE     a shorter FILE is padded with zeros
//   expect-sector DRIVE LSN FILE    fails unless the sector equals FILE
//   clock | keys | expect-keys [HEX...] | query [48|52]
//   run COMMAND LINE                taken literally (no escapes)
//   emulation N | colours FG BG | mode N | sleep MS
//   demo [--fast] [--seconds N] [--drive N] [--lsn N]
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
    std::size_t reply_bytes = 0; // 0: the packet is sent and no reply is read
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
struct demo_step {
    bool fast = false;                    // no pauses between the parts
    std::optional<std::uint32_t> seconds; // how long to echo keys; unset: until the link closes
    std::uint8_t drive = 0;
    std::uint32_t lsn = 1023;
};

using step = std::variant<text_step, packet_step, sector_step, clock_step, keys_step, query_step,
                          run_step, emulation_step, colours_step, mode_step, sleep_step, demo_step>;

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
