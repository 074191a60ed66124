// What the virtual disks read of the settings record: how many disks, the
// sector size, and the user directory their image names start with.
// References into the record, read afresh at every request.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_info.hpp"

namespace mk {

struct disk_settings {
    const std::int16_t& hard_drives;
    const std::int16_t& sector_size;
    const config_info_type::user_dir_field& user_dir;

    static disk_settings of(const config_info_type& config) {
        return {config.hard_drives, config.sector_size, config.user_dir};
    }
    // Not from a temporary record: the view would outlive it.
    static disk_settings of(const config_info_type&&) = delete;

    std::string user_dir_text() const { return mk::user_dir_text(user_dir); }
};

} // namespace mk
