// A buffered binary file stream on the host (a C stdio stream underneath),
// for the files the Dragon opens: a current position, an end-of-file
// indicator that a read sets when it meets the end and a seek clears, and
// the stored length and truncation of the file behind it.
//
// Only regular files open: a directory, device or FIFO is refused (without
// blocking on it), so the Dragon cannot reach a device through a file name.
// Modes are the C ones the file service passes: "rb", "r+b", "wb", "w+b".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/host/rooted_path.hpp"

namespace mk {

class host_stream {
  public:
    host_stream() = default;
    ~host_stream();
    host_stream(const host_stream&) = delete;
    host_stream& operator=(const host_stream&) = delete;
    host_stream(host_stream&& other) noexcept;
    host_stream& operator=(host_stream&& other) noexcept;

    // Opens path with a C stream mode; "w" modes create the file (0644) or
    // cut it to 0 bytes. False, nothing open, when it cannot.
    bool open(const std::string& path, const char* mode);
    // The same beneath a drive's root, following no link on the way.
    bool open(const rooted_path& path, const char* mode);
    bool is_open() const { return file_ != nullptr; }
    // Closes the stream; its buffered writes reach the file.
    void close();

    // Up to n bytes; the count read (less than n at the end or on an error).
    std::size_t read(std::uint8_t* data, std::size_t n);
    // A line as fgets reads it with room bytes of space: at most room - 1
    // bytes, stopping after an LF, which is kept; a NUL follows the bytes in
    // data (room > 0). Returns the number of bytes taken from the file, NULs
    // within the line counted; -1 when the end was met before the first
    // byte or the stream reported an error. Room 0 or 1 reads nothing (0).
    long read_line(std::uint8_t* data, std::size_t room);
    // Writes n bytes; the count written. Blocks of direct_write_size bytes
    // or more go to the operating system at once, in one system call (as a
    // flush() after them would), so only smaller ones wait in the buffer.
    static constexpr std::size_t direct_write_size = 16 * 1024;
    std::size_t write(const std::uint8_t* data, std::size_t n);
    // Hands buffered writes to the operating system; false on an error.
    bool flush();
    // Position from the start; clears the end-of-file indicator. False if
    // the stream does not accept it.
    bool seek(std::uint64_t position);
    std::optional<std::uint64_t> position();
    // The end-of-file indicator.
    bool at_end() const;
    // The file's stored length (flushing first, so bytes written are counted).
    std::optional<std::uint64_t> stored_size();
    // Cuts or extends (with zero bytes) the file; the position stays.
    bool set_size(std::uint64_t size);

  private:
    // The stream over fd (open with the mode's flags): a regular file only.
    bool adopt(int fd, bool truncate, const char* mode);
    // The direction of the last transfer, so a switch between reading and
    // writing gets the flush or seek that an update stream needs.
    enum class last_op { none, read, write };
    void prepare(last_op next);

    std::FILE* file_ = nullptr;
    last_op last_op_ = last_op::none;
};

} // namespace mk
