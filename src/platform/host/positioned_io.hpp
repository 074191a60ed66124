// Whole reads and writes at 64-bit file offsets on an open descriptor, the
// part the server's disk images and mikorda-disk's images share: pread and
// pwrite repeated until the span is done (or the file ends), interrupted
// calls retried, and offsets checked against off_t before they are used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mk::positioned_io {

// True if length bytes from offset are all addressable by off_t.
bool fits(std::uint64_t offset, std::size_t length);

// open(2) with mode 0644, retried while interrupted; -1 with errno set.
int open_retrying(const std::string& path, int flags);

// Reads out.size() bytes at offset, fewer only at the end of the file: the
// count read, or -1 on an error (errno set) or an offset that does not fit.
std::int64_t read_at(int fd, std::uint64_t offset, std::span<std::uint8_t> out);

// Writes data at offset, as much as the file takes: the count written, all
// of data or less when the file stops taking it (out of space, a failing
// device, an offset that does not fit), why (when given) then saying why.
std::size_t write_some_at(int fd, std::uint64_t offset, std::span<const std::uint8_t> data,
                          std::string* why = nullptr);
// Writes all of data at offset. On failure why (when given) says why.
bool write_at(int fd, std::uint64_t offset, std::span<const std::uint8_t> data,
              std::string* why = nullptr);

// fdatasync, retried while interrupted. On failure why (when given) says why.
bool sync_data(int fd, std::string* why = nullptr);

// The file's size, or nothing if it cannot be told.
std::optional<std::uint64_t> size_of(int fd);

} // namespace mk::positioned_io
