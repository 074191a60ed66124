// Reading and saving "mikorda3.cfg": the path rules and the whole-record
// transfers through the host's files.
#include "config/config_file.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "config/config_record.hpp"
#include "config/emulation_kind.hpp"

namespace mk {
namespace {

// The cast matters because isalpha is undefined for a negative char, which a non-ASCII byte can
// be. "c:" alone already counts as a drive prefix.
bool has_drive_prefix(const std::string& s) {
    return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// "/a/b" gives "/a", "/a" gives "/" rather than an empty string, and a bare "a" gives ".".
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

std::vector<std::string> config_file::config_read_paths() const {
    std::vector<std::string> paths;
    // Drops a path that did not translate and one already listed, so callers see only usable,
    // distinct candidates in search order.
    const auto add = [&paths](std::optional<std::string> path) {
        if (path && std::find(paths.begin(), paths.end(), *path) == paths.end())
            paths.push_back(std::move(*path));
    };
    if (!mikorda_) {
        add(start_dir_.empty() ? drives_.translate(file_name) : start_dir_ + "/" + file_name);
        // The default directory comes from a fresh record, not from config_, so a changed user_dir
        // does not move the search.
        config_info_type defaults{};
        defaults.load_defaults();
        add(drives_.translate(defaults.user_dir_text() + file_name));
        return paths;
    }
    const std::string& value = *mikorda_;
    if (value.empty() || has_drive_prefix(value)) {
        // "c:\cfg" becomes "c:\cfg\mikorda3.cfg"; an empty value becomes "\mikorda3.cfg", which
        // also goes through the drive table.
        add(drives_.translate(value + "\\" + file_name));
        return paths;
    }
    // A host directory; the separator is added regardless, as for a DOS name.
    const bool relative = value.front() != '/' && value.front() != '~';
    // Joined as plain text to the start directory, because the drive table's current directory may
    // have moved since. Without a start directory the value falls through to translate_user_path.
    if (relative && !start_dir_.empty()) {
        add(start_dir_ + "/" + value + "/" + file_name);
        return paths;
    }
    if (const auto dir = drives_.translate_user_path(value)) add(*dir + "/" + file_name);
    return paths;
}

std::string config_file::read_notice() const {
    if (!read_from_.empty()) return "settings read from " + read_from_;
    std::string looked;
    // The first path opens the bracket and later ones add " or "; with no candidates the brackets
    // are left out altogether.
    for (const std::string& path : config_read_paths())
        looked += (looked.empty() ? " (" : " or ") + path;
    if (!looked.empty()) looked += ")";
    return std::string(file_name) + " not found" + looked + ": loading defaults";
}

std::optional<std::string> config_file::config_save_path() const {
    // No separator is added here, so the user_dir text must end in its own backslash. The path
    // follows the live record and can differ from the file that was read.
    return drives_.translate(config_.user_dir_text() + file_name);
}

std::optional<std::string> config_file::user_dir_path() const {
    // Taken from the save path, so the directory that is checked or created is the one
    // save_config_data writes into.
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
    // Creation comes before the write test, so a directory that is merely missing is not reported
    // as a problem.
    if (!files_.make_directories(*dir, &why))
        return named + " (" + *dir + ") cannot be created: " + why;
    if (!files_.writable_directory(*dir, &why))
        return named + " (" + *dir + ") cannot be written: " + why;
    return {};
}

void config_file::sanitise(config_info_type& config) {
    config.hard_drives = std::clamp<std::int16_t>(config.hard_drives, 0, 10);
    // An out-of-range size falls back instead of clamping: 512 is kept, but 513 becomes 256.
    if (config.sector_size < 1 || config.sector_size > 512) config.sector_size = 256;
    if (!emulation_kind_of(config.emulation))
        config.emulation = emulation_code(emulation_kind::none);
}

bool config_file::read_config_data() {
    // Cleared first, so after a failed reread read_notice reports the file as not found instead of
    // naming the earlier one.
    read_from_.clear();
    for (const std::string& path : config_read_paths()) {
        const auto bytes = files_.read_file(path, config_record::size);
        if (!bytes) continue;
        config_ = config_record::decode(*bytes);
        sanitise(config_);
        read_from_ = path;
        return true;
    }
    return false;
}

int config_file::save_config_data() {
    const auto path = config_save_path();
    // Nothing is written when the path has no mapped drive or its directory cannot be made.
    // read_from_ stays as it was, since it describes the last read only.
    if (!path || !files_.make_directories(parent_of(*path))) return 0;
    const auto image = config_record::encode(config_);
    return files_.write_file(*path, image) ? 1 : 0;
}

} // namespace mk
