// The status byte that follows the reply header of every disk and file
// service reply. 0 is done; the disks use 3 and 4 as well, the file service
// all of them. A status other than 0 is never followed by further bytes.
#pragma once

#include <cstdint>

namespace mk::reply_status {

inline constexpr std::uint8_t done = 0;
// Nothing could be created, opened, deleted, made or changed.
inline constexpr std::uint8_t name_failed = 1;
// No data buffer for the block (a block of 0 bytes gets none either).
inline constexpr std::uint8_t no_buffer = 2;
inline constexpr std::uint8_t read_failed = 3;
inline constexpr std::uint8_t write_failed = 4;
// End of file, or no such directory entry.
inline constexpr std::uint8_t end_of_file = 5;
// The block holds something the operation does not apply to, or it failed there.
inline constexpr std::uint8_t not_applicable = 6;
// No input waiting on the device.
inline constexpr std::uint8_t no_input = 7;

} // namespace mk::reply_status
