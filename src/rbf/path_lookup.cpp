// Path lookup from the root, one directory per name.
#include "rbf/path_lookup.hpp"

namespace mk::rbf {

// Splits a path into names and follows them from the root, loading one directory per name. resolve
// walks all the names, parent_of all but the last. Empty names are dropped, so "/CMDS//dir/" gives
// "CMDS" and "dir", and "/" gives none.
std::vector<std::string> path_lookup::split(std::string_view path) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > at) names.emplace_back(path.substr(at, end - at));
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    return names;
}

// Follows the first count names; with a count of 0 it returns the root's LSN. The LSN it returns
// has been range-checked but not loaded, unless it is the root's.
result<std::uint32_t> path_lookup::walk(const std::vector<std::string>& names, std::size_t count,
                                        std::string_view path) {
    std::uint32_t lsn = vol_.root_lsn();
    std::string so_far;
    for (std::size_t i = 0; i < count; ++i) {
        auto dir = directory::load(vol_, lsn);
        if (!dir.ok())
            return failure{(so_far.empty() ? std::string("/") : so_far) + ": " + dir.error()};
        const listed_entry* e = dir->find(names[i]);
        so_far += "/" + names[i];
        if (e == nullptr) return failure{std::string(path) + ": no such file or directory"};
        // e points into dir, which is gone after this pass, so the LSN is copied out.
        lsn = e->entry.fd_lsn;
        // A damaged entry could lead to LSN 0, the map or past the end.
        if (!vol_.in_data_area(lsn, 1))
            return failure{so_far + ": the directory entry leads outside the disk"};
    }
    return lsn;
}

result<std::uint32_t> path_lookup::resolve(std::string_view path) {
    const auto names = split(path);
    return walk(names, names.size(), path);
}

result<parent_and_name> path_lookup::parent_of(std::string_view path) {
    const auto names = split(path);
    if (names.empty()) return failure{"the root directory has no parent"};
    // The last name is not looked up, so it need not exist.
    auto lsn = walk(names, names.size() - 1, path);
    if (!lsn.ok()) return lsn.as_failure();
    auto dir = directory::load(vol_, lsn.value());
    if (!dir.ok()) return failure{std::string(path) + ": " + dir.error()};
    return parent_and_name{std::move(dir.value()), names.back()};
}

} // namespace mk::rbf
