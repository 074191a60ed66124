// Key map files: exactly the 300 bytes of the key map as it lies in memory
// (byte 100 x state + 4 x key number + slot), no header. Saving writes all
// 300; loading reads up to 300 over the start of the map, so a shorter file
// replaces only the first bytes, and nothing is validated.
#pragma once

#include "config/config_info.hpp"
#include <cstddef>
#include <cstdio>

namespace mk {

// True if all 300 bytes reached the file.
bool save_keymap_file(std::FILE* file, const keymap_type& map);
// The number of bytes read over the start of the map.
std::size_t load_keymap_file(std::FILE* file, keymap_type& map);

} // namespace mk
