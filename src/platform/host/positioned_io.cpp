/*
 * Turns single system calls, which may be interrupted or move only part of the data, into complete
 * operations on a descriptor. Transfers first pass the range check, then loop with a running count
 * that advances both the buffer and the file offset. The descriptor's own file position is neither
 * used nor moved.
 */
#include "platform/host/positioned_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace mk::positioned_io {

bool fits(std::uint64_t offset, std::size_t length) {
    constexpr auto max_off = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    // Subtracting instead of adding avoids wraparound, and the first test keeps the subtraction
    // from going below zero. With offset 10 below the maximum, length 10 fits and 11 does not.
    return offset <= max_off && length <= max_off - offset;
}

int open_retrying(const std::string& path, int flags) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::int64_t read_at(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
    if (fd < 0 || !fits(offset, out.size())) return -1;
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n =
            ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            // done is unchanged here, so the retry resumes exactly where the last successful read
            // stopped.
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break; // end of file
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

std::size_t write_some_at(int fd, std::uint64_t offset, std::span<const std::uint8_t> data,
                          std::string* why) {
    if (fd < 0 || !fits(offset, data.size())) {
        if (why != nullptr) *why = "offset out of range";
        return 0;
    }
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (why != nullptr) *why = std::strerror(errno);
            break;
        }
        // Without this exit a call that makes no progress would repeat forever.
        if (n == 0) {
            if (why != nullptr) *why = "nothing written";
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// A short write counts as failure, but the bytes already written stay in the file.
bool write_at(int fd, std::uint64_t offset, std::span<const std::uint8_t> data, std::string* why) {
    return write_some_at(fd, offset, data, why) == data.size();
}

bool sync_data(int fd, std::string* why) {
    int rc = 0;
    do {
        rc = ::fdatasync(fd);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && why != nullptr) *why = std::strerror(errno);
    return rc == 0;
}

std::optional<std::uint64_t> size_of(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

} // namespace mk::positioned_io
