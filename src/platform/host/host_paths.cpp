// Delete a file, make and remove a directory, test for a directory: one
// system call each on a host path.
#include "platform/host/host_paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mk {
namespace {

bool usable(const std::string& path) {
    return !path.empty() && path.find('\0') == std::string::npos;
}

} // namespace

bool host_paths::remove_file(const std::string& path) const {
    if (!usable(path)) return false;
    // A symbolic link is removed itself, whatever it points at; a real
    // directory is never unlinked.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

bool host_paths::make_dir(const std::string& path) const {
    return usable(path) && ::mkdir(path.c_str(), 0755) == 0;
}

bool host_paths::remove_dir(const std::string& path) const {
    return usable(path) && ::rmdir(path.c_str()) == 0;
}

bool host_paths::is_directory(const std::string& path) const {
    struct stat st {};
    return usable(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Runs op(parent descriptor, last name) for a path beneath its root; false
// for the root itself or a parent that cannot be reached.
template <class Op> bool in_parent(const rooted_path& path, Op op) {
    std::string last;
    const int dir = path.open_parent(last);
    if (dir < 0) return false;
    const bool done = op(dir, last.c_str());
    ::close(dir);
    return done;
}

} // namespace

bool host_paths::remove_file(const rooted_path& path) const {
    return in_parent(path, [](int dir, const char* name) {
        struct stat st {};
        if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            return false;
        return ::unlinkat(dir, name, 0) == 0;
    });
}

bool host_paths::make_dir(const rooted_path& path) const {
    return in_parent(path,
                     [](int dir, const char* name) { return ::mkdirat(dir, name, 0755) == 0; });
}

bool host_paths::remove_dir(const rooted_path& path) const {
    return in_parent(
        path, [](int dir, const char* name) { return ::unlinkat(dir, name, AT_REMOVEDIR) == 0; });
}

} // namespace mk
