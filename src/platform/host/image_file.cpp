// A disk image file read and written at 64-bit offsets, durable on sync().
#include "platform/host/image_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace mk {
namespace {

bool fits(std::uint64_t offset, std::size_t length) {
    constexpr auto max_off = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    return offset <= max_off && length <= max_off - offset;
}

} // namespace

image_file::~image_file() {
    close();
}

image_file::image_file(image_file&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), writable_(other.writable_),
      last_error_(std::move(other.last_error_)) {}

image_file& image_file::operator=(image_file&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        writable_ = other.writable_;
        last_error_ = std::move(other.last_error_);
    }
    return *this;
}

bool image_file::open(const std::string& path, open_mode mode, std::string* why) {
    close();
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    switch (mode) {
    case open_mode::read_only:
        flags |= O_RDONLY;
        break;
    case open_mode::read_write:
        flags |= O_RDWR;
        break;
    case open_mode::create_new:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    case open_mode::create_replace:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (why != nullptr) *why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (why != nullptr) *why = "not a regular file";
        return false;
    }
    // Non-blocking only mattered for the open (a FIFO by that name).
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    writable_ = mode != open_mode::read_only;
    return true;
}

void image_file::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool image_file::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (fd_ < 0 || !fits(offset, out.size())) return false;
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n =
            ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::uint8_t{0});
    return true;
}

bool image_file::write_at(std::uint64_t offset, std::span<const std::uint8_t> data) {
    if (fd_ < 0 || !writable_ || !fits(offset, data.size())) return false;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            last_error_ = std::strerror(errno);
            return false;
        }
        if (n == 0) {
            last_error_ = "nothing written";
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool image_file::sync() {
    if (fd_ < 0) return false;
    int rc = 0;
    do {
        rc = ::fdatasync(fd_);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) last_error_ = std::strerror(errno);
    return rc == 0;
}

bool image_file::truncate_to(std::uint64_t length) {
    if (fd_ < 0 || !writable_ || !fits(length, 0)) return false;
    int rc = 0;
    do {
        rc = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) last_error_ = std::strerror(errno);
    return rc == 0;
}

std::optional<std::uint64_t> image_file::size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

} // namespace mk
