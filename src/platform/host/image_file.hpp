// A disk image file as mikorda-disk uses it: opened read-only, for update, or
// created new (never replacing a file that exists unless asked), read and
// written at 64-bit byte offsets. Writes go to the page cache; sync() makes
// everything written so far durable, so a caller can order its writes (map
// before data, data before the directory entry) across a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mk {

class image_file {
  public:
    enum class open_mode { read_only, read_write, create_new, create_replace };

    image_file() = default;
    ~image_file();
    image_file(const image_file&) = delete;
    image_file& operator=(const image_file&) = delete;
    image_file(image_file&& other) noexcept;
    image_file& operator=(image_file&& other) noexcept;

    // Opens path as mode says; false with the system's reason in why
    // otherwise. Only regular files are opened. create_new fails when path
    // exists; create_replace empties an existing file only after the caller
    // has its lock (see truncate_to), so it opens without truncating.
    bool open(const std::string& path, open_mode mode, std::string* why);
    bool is_open() const { return fd_ >= 0; }
    void close();
    int fd() const { return fd_; }
    bool writable() const { return writable_; }

    // Fills out from offset; bytes beyond the end of the file read as zero.
    // false on a read error.
    bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
    // Writes all of data at offset (the file grows as needed); false on an
    // error.
    bool write_at(std::uint64_t offset, std::span<const std::uint8_t> data);
    // Makes every write so far durable (fdatasync).
    bool sync();
    // Sets the file's length (a longer file reads as zeros in the new part).
    bool truncate_to(std::uint64_t length);
    std::optional<std::uint64_t> size() const;
    // The system's reason for the last failed operation.
    const std::string& last_error() const { return last_error_; }

  private:
    int fd_ = -1;
    bool writable_ = false;
    std::string last_error_;
};

} // namespace mk
