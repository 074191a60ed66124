// Opening names beneath a drive's root without following links: openat2
// where the kernel has it, else a walk with O_NOFOLLOW at every step.
#include "platform/host/rooted_path.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace mk {
namespace {

// Closes a descriptor at the end of its scope, keeping errno as it was.
struct fd_guard {
    int fd = -1;
    explicit fd_guard(int f) : fd(f) {}
    ~fd_guard() {
        if (fd >= 0) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
        }
    }
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
    int release() { return std::exchange(fd, -1); }
};

std::vector<std::string> components_of(const std::string& below) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < below.size()) {
        std::size_t end = below.find('/', i);
        if (end == std::string::npos) end = below.size();
        if (end > i) parts.push_back(below.substr(i, end - i));
        i = end + 1;
    }
    return parts;
}

int open_root(const std::string& root) {
    return ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int openat2_beneath(int dir_fd, const std::string& below, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const char* name = below.empty() ? "." : below.c_str();
    return static_cast<int>(::syscall(SYS_openat2, dir_fd, name, &how, sizeof how));
}

// Every component opened on its own, never following a link: a directory
// on the way that is a link fails with ENOTDIR, a last component that is a
// link with ELOOP (or opens the link itself under O_PATH without
// O_DIRECTORY, which reads and writes nothing).
int walk_beneath(int dir_fd, const std::string& below, int flags, mode_t mode) {
    const std::vector<std::string> parts = components_of(below);
    if (parts.empty()) return ::openat(dir_fd, ".", flags | O_CLOEXEC, mode);
    fd_guard here(::dup(dir_fd));
    if (here.fd < 0) return -1;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == "." || parts[i] == "..") {
            errno = EXDEV;
            return -1;
        }
        const int next =
            ::openat(here.fd, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return -1;
        fd_guard old(here.release());
        here.fd = next;
    }
    const std::string& last = parts.back();
    if (last == "." || last == "..") {
        errno = EXDEV;
        return -1;
    }
    return ::openat(here.fd, last.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

} // namespace

rooted_path::rooted_path(std::string root, std::string below)
    : root_(std::move(root)), below_(std::move(below)) {}

std::string rooted_path::full() const {
    if (below_.empty()) return root_;
    return root_ + (root_ == "/" ? "" : "/") + below_;
}

int rooted_path::open_with(bool by_hand, int flags, mode_t mode) const {
    fd_guard root(open_root(root_));
    if (root.fd < 0) return -1;
    if (!by_hand) {
        const int fd = openat2_beneath(root.fd, below_, flags, mode);
        if (fd >= 0 || errno != ENOSYS) return fd;
    }
    return walk_beneath(root.fd, below_, flags, mode);
}

int rooted_path::open(int flags, mode_t mode) const {
    return open_with(false, flags, mode);
}

int rooted_path::open_by_hand(int flags, mode_t mode) const {
    return open_with(true, flags, mode);
}

int rooted_path::open_parent(std::string& last_name) const {
    const auto slash = below_.rfind('/');
    if (below_.empty()) {
        errno = EINVAL;
        return -1;
    }
    last_name = slash == std::string::npos ? below_ : below_.substr(slash + 1);
    const rooted_path parent(root_, slash == std::string::npos ? "" : below_.substr(0, slash));
    return parent.open(O_PATH | O_DIRECTORY);
}

} // namespace mk
