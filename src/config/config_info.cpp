// The settings record's text field and its built-in defaults.
#include <algorithm>
#include <cstring>

#include "config/config_info.hpp"
#include "config/emulation_kind.hpp"

namespace mk {

std::string user_dir_text(const config_info_type::user_dir_field& user_dir) {
    const auto end = std::find(user_dir.begin(), user_dir.end(), '\0');
    return std::string(user_dir.begin(), end);
}

std::string config_info_type::user_dir_text() const {
    return mk::user_dir_text(user_dir);
}

void config_info_type::set_user_dir(const std::string& text) {
    const std::size_t n = std::min(text.size(), user_dir_size - 1);
    std::memcpy(user_dir.data(), text.data(), n);
    user_dir[n] = '\0';
}

void config_info_type::load_defaults() {
    // The key map and the reserved fields are left as they are.
    fore_colour = 15;
    back_colour = 0;
    base_addr = 0x310;
    irq = 7;
    dma = 1;
    hard_drives = 1;
    sector_size = 256;
    emulation = emulation_code(emulation_kind::none);
    screen_saver = 0;
    set_user_dir("c:\\mi_korda\\");
}

} // namespace mk
