// Reading and saving "mikorda3.cfg": the path rules and the whole-record
// transfers through the host's files.
#include "config/config_file.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "config/config_record.hpp"

namespace mk {
namespace {

bool has_drive_prefix(const std::string& s) {
    return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

config_file::config_file(config_info_type& system_config, const drive_table& drives,
                         const host_files& files, std::optional<std::string> mikorda,
                         std::string start_dir)
    : config_(system_config), drives_(drives), files_(files), mikorda_(std::move(mikorda)),
      start_dir_(std::move(start_dir)) {}

std::optional<std::string> config_file::config_read_path() const {
    if (!mikorda_) {
        if (!start_dir_.empty()) return start_dir_ + "/" + file_name;
        return drives_.translate(file_name);
    }
    const std::string& value = *mikorda_;
    if (value.empty() || has_drive_prefix(value))
        return drives_.translate(value + "\\" + file_name);
    // A host directory; the separator is added regardless, as for a DOS name.
    const bool relative = value.front() != '/' && value.front() != '~';
    if (relative && !start_dir_.empty()) return start_dir_ + "/" + value + "/" + file_name;
    const auto dir = drives_.translate_user_path(value);
    if (!dir) return std::nullopt;
    return *dir + "/" + file_name;
}

std::optional<std::string> config_file::config_save_path() const {
    return drives_.translate(config_.user_dir_text() + file_name);
}

std::optional<std::string> config_file::user_dir_path() const {
    const auto path = config_save_path();
    if (!path) return std::nullopt;
    return parent_of(*path);
}

bool config_file::ensure_user_dir() const {
    const auto dir = user_dir_path();
    return dir && files_.make_directories(*dir);
}

std::string config_file::user_dir_problem() const {
    const std::string named = "the user directory " + config_.user_dir_text();
    const auto dir = user_dir_path();
    if (!dir) return named + " is on no mapped drive";
    std::string why;
    if (!files_.make_directories(*dir, &why))
        return named + " (" + *dir + ") cannot be created: " + why;
    if (!files_.writable_directory(*dir, &why))
        return named + " (" + *dir + ") cannot be written: " + why;
    return {};
}

void config_file::sanitise(config_info_type& config) {
    config.hard_drives = std::clamp<std::int16_t>(config.hard_drives, 0, 10);
    if (config.sector_size < 1 || config.sector_size > 512) config.sector_size = 256;
    if (config.emulation < 0 || config.emulation > 2) config.emulation = 0;
}

bool config_file::read_config_data() {
    const auto path = config_read_path();
    if (!path) return false;
    const auto bytes = files_.read_file(*path, config_record::size);
    if (!bytes) return false;
    config_ = config_record::decode(*bytes);
    sanitise(config_);
    return true;
}

int config_file::save_config_data() {
    const auto path = config_save_path();
    if (!path || !files_.make_directories(parent_of(*path))) return 0;
    const auto image = config_record::encode(config_);
    return files_.write_file(*path, image) ? 1 : 0;
}

} // namespace mk
