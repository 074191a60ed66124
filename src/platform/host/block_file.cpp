// A host file read and written at 64-bit byte offsets, each write durable.
#include "platform/host/block_file.hpp"

#include "platform/host/positioned_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace mk {
namespace {

using positioned_io::open_retrying;

// Makes a new image's directory entry durable along with its first sectors.
void sync_parent_directory(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dfd = open_retrying(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
}

} // namespace

block_file::~block_file() {
    close();
}

block_file::block_file(block_file&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), lock_(std::exchange(other.lock_, std::nullopt)) {}

block_file& block_file::operator=(block_file&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        lock_ = std::exchange(other.lock_, std::nullopt);
    }
    return *this;
}

block_file::open_result block_file::open(const std::string& path, std::string* why) {
    close();
    // Never O_TRUNC: an existing image is never emptied, even when it cannot
    // be opened for update (then the open simply fails).
    bool created = false;
    int fd = open_retrying(path, O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = open_retrying(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = open_retrying(path, O_RDWR | O_CLOEXEC);
    }
    if (fd < 0) {
        if (why != nullptr) *why = std::strerror(errno);
        return open_result::failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (why != nullptr) *why = "not a regular file";
        return open_result::failed;
    }
    // Two programs writing one image through their own caches would corrupt
    // it, so only one may hold it for writing.
    lock_holder found;
    lock_ = image_lock::try_lock(fd, lock_mode::exclusive, &found);
    if (!lock_ && found.error == 0) {
        ::close(fd);
        if (why != nullptr) *why = "in use by " + describe_holder(found);
        return open_result::in_use;
    }
    // A file system without locks (some network ones) still serves the
    // image, unprotected; the caller is told.
    if (!lock_ && why != nullptr) *why = std::strerror(found.error);
    if (created) sync_parent_directory(path);
    fd_ = fd;
    return open_result::opened;
}

void block_file::close() {
    lock_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::int64_t block_file::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    return positioned_io::read_at(fd_, offset, out);
}

bool block_file::write_at(std::uint64_t offset, std::span<const std::uint8_t> data) {
    return fd_ >= 0 && positioned_io::write_at(fd_, offset, data) && positioned_io::sync_data(fd_);
}

std::optional<std::uint64_t> block_file::size() const {
    return positioned_io::size_of(fd_);
}

} // namespace mk
