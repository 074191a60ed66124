// A disk image file read and written at 64-bit offsets, durable on sync().
#include "platform/host/image_file.hpp"

#include "platform/host/positioned_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace mk {

image_file::~image_file() {
    close();
}

// Leaves -1 in other, so that only one of the two objects ever closes the descriptor.
image_file::image_file(image_file&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), writable_(other.writable_),
      last_error_(std::move(other.last_error_)) {}

image_file& image_file::operator=(image_file&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far has to go before fd_ is overwritten, or nothing could close
        // it any more. The self check above keeps this from closing the very descriptor about to
        // be taken over.
        close();
        fd_ = std::exchange(other.fd_, -1);
        writable_ = other.writable_;
        last_error_ = std::move(other.last_error_);
    }
    return *this;
}

// Closes whatever was open first and sets fd_ only once every check has passed, so a failed open
// leaves the object closed.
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
        // O_EXCL makes the test for an existing file and its creation one atomic step.
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    case open_mode::create_replace:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    const int fd = positioned_io::open_retrying(path, flags);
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
        // Resetting to -1 lets close() run again, as the destructor does, without closing a number
        // the system has since handed out for something else.
        fd_ = -1;
    }
}

// A read across the end is completed with zeros: 512 bytes at offset 1000 of a 1200-byte file give
// done = 200, and the other 312 are filled. On false, out may already be partly overwritten.
bool image_file::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    const std::int64_t done = positioned_io::read_at(fd_, offset, out);
    if (done < 0) return false;
    // Past the end of the file the image reads as zeros.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::uint8_t{0});
    return true;
}

bool image_file::write_at(std::uint64_t offset, std::span<const std::uint8_t> data) {
    return fd_ >= 0 && writable_ && positioned_io::write_at(fd_, offset, data, &last_error_);
}

bool image_file::sync() {
    return fd_ >= 0 && positioned_io::sync_data(fd_, &last_error_);
}

bool image_file::truncate_to(std::uint64_t length) {
    // The length is tested against off_t before the cast below, which could otherwise turn a huge
    // value negative.
    if (fd_ < 0 || !writable_ || !positioned_io::fits(length, 0)) return false;
    int rc = 0;
    do {
        rc = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) last_error_ = std::strerror(errno);
    return rc == 0;
}

// A closed image gives nullopt, because size_of refuses a negative descriptor.
std::optional<std::uint64_t> image_file::size() const {
    return positioned_io::size_of(fd_);
}

} // namespace mk
