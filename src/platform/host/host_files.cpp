// Whole-file reads, replacing writes and directory creation on the host.
#include "platform/host/host_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace mk {
namespace {

// The mode matters only when flags hold O_CREAT, so callers that just read leave it at 0.
int open_retrying(const std::string& path, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A write may take fewer bytes than asked: of 10 bytes, a first call that takes 4 leaves done at
// 4, and the next offers the remaining 6. A return of 0 counts as failure, so the loop cannot spin
// without progress.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".".
std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::optional<std::vector<std::uint8_t>> host_files::read_file(const std::string& path,
                                                               std::size_t max_bytes) const {
    // Non-blocking, so a FIFO cannot hold the open (or a later read).
    const int fd = open_retrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // The check is made on the open descriptor, so it concerns the very file that is read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // The full max_bytes is allocated up front, whatever the file's size, then trimmed to what was
    // read.
    std::vector<std::uint8_t> bytes(max_bytes);
    std::size_t done = 0;
    while (done < max_bytes) {
        const ssize_t n = ::read(fd, bytes.data() + done, max_bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

bool host_files::write_file(const std::string& path, std::span<const std::uint8_t> bytes) const {
    const std::string temp = path + ".new";
    const int fd = open_retrying(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The data is synced before the rename, so the final name never points at content that is not
    // yet on disk.
    const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // Syncing the directory makes the rename itself durable. Its result is ignored, since the new
    // content is already in place under path.
    if (const int dfd = open_retrying(parent_of(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool host_files::exists(const std::string& path) const {
    std::error_code ec;
    // An error other than absence also yields false, as the status is then unknown.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool host_files::make_directories(const std::string& path, std::string* why) const {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // A second error code keeps the creation error in ec for why.
    std::error_code is_dir_ec;
    if (std::filesystem::is_directory(path, is_dir_ec)) return true;
    if (why != nullptr) *why = ec ? ec.message() : std::string(std::strerror(ENOTDIR));
    return false;
}

bool host_files::writable_directory(const std::string& path, std::string* why) const {
    if (::access(path.c_str(), W_OK | X_OK) == 0) return true;
    if (why != nullptr) *why = std::strerror(errno);
    return false;
}

} // namespace mk
