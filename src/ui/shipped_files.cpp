/*
 * Copies each built-in file into a directory unless that name already exists there; a failed write
 * is noted by name and the loop goes on.
 */
#include "ui/shipped_files.hpp"

#include "platform/host/host_files.hpp"

namespace mk {

std::vector<std::string> shipped_file_installer::install_missing(const std::string& dir) const {
    std::vector<std::string> failed;
    for (const shipped_file& f : shipped_files()) {
        const std::string path = dir + "/" + f.name;
        if (files_.exists(path)) continue;
        if (!files_.write_file(path, f.bytes)) failed.emplace_back(f.name);
    }
    return failed;
}

} // namespace mk
