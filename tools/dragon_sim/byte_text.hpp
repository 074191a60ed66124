// Bytes as people type and read them on the simulator's command line:
// C-style escapes, hex byte lists and numbers in, hex and escaped text out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dragon_sim/sim_result.hpp"

namespace mk::sim {

// Decodes \n \r \t \a \b \f \v \0 \e \\ \" \' and \xH or \xHH (one byte each);
// every other character stands for its own byte. An unknown escape, or a
// backslash at the end, is an error.
result<std::vector<std::uint8_t>> decode_escapes(std::string_view text);

// Hex bytes from words such as "AA", "aaff01", "0x1b" or "7" (a single digit
// is one byte); a word of odd length other than one digit is an error.
result<std::vector<std::uint8_t>> parse_hex_bytes(std::span<const std::string> words);

// An unsigned number in decimal or with a 0x prefix, at most max.
result<std::uint32_t> parse_number(std::string_view word, std::uint32_t max);

// "aa ff 01"
std::string to_hex(std::span<const std::uint8_t> bytes);
// Printable ASCII as it is, everything else escaped: "hi\r\x1b".
std::string to_escaped(std::span<const std::uint8_t> bytes);

} // namespace mk::sim
