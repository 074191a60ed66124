#include "keyboard/keymap_file.hpp"

#include <array>
#include <cstring>

namespace mk {

bool save_keymap_file(host_stream& file, const keymap_type& map) {
    const auto* bytes = &map.keys[0][0][0];
    const bool ok =
        file.write(bytes, keymap_type::size_bytes) == keymap_type::size_bytes && file.flush();
    file.close();
    return ok;
}

std::size_t load_keymap_file(host_stream& file, keymap_type& map) {
    std::array<std::uint8_t, keymap_type::size_bytes> bytes{};
    const std::size_t n = file.read(bytes.data(), bytes.size());
    std::memcpy(&map.keys[0][0][0], bytes.data(), n);
    file.close();
    return n;
}

} // namespace mk
