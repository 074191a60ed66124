/*
 * Copies the key map as raw bytes to or from a file that the caller opens and closes.
 */
#include "keyboard/keymap_file.hpp"

#include <array>
#include <cstring>

namespace mk {

bool save_keymap_file(std::FILE* file, const keymap_type& map) {
    // Flushing makes a write error that stdio buffering had held back show up in the result.
    return std::fwrite(&map.keys[0][0][0], 1, keymap_type::size_bytes, file) ==
               keymap_type::size_bytes &&
           std::fflush(file) == 0;
}

std::size_t load_keymap_file(std::FILE* file, keymap_type& map) {
    std::array<std::uint8_t, keymap_type::size_bytes> bytes{};
    const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), file);
    std::memcpy(&map.keys[0][0][0], bytes.data(), n);
    return n;
}

} // namespace mk
