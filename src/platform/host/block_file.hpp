// A host file read and written at byte offsets, for the virtual disk images.
// Opening never truncates: an existing file is opened for update, a missing
// one is created empty (mode 0644). Offsets are 64-bit. A write returns
// success only once its data is durable (fdatasync), so a sector that was
// answered as written survives the server being killed or the host crashing.
// An open image is held with an exclusive image lock (image_lock.hpp), so no
// second server or disk tool uses it meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/host/image_lock.hpp"

namespace mk {

class block_file {
  public:
    block_file() = default;
    ~block_file();
    block_file(const block_file&) = delete;
    block_file& operator=(const block_file&) = delete;
    block_file(block_file&& other) noexcept;
    block_file& operator=(block_file&& other) noexcept;

    enum class open_result {
        opened, // open, and locked unless locked() says otherwise
        failed, // not open; why says why
        in_use, // another open file holds the image's lock; not open
    };
    // Opens (or creates) path for reading and writing and takes its lock
    // exclusively, never waiting. why, when given, gets the reason it failed
    // ("in use by process 1234 (mikorda-lpt)" for an image in use). On a file
    // system that takes no locks the image is still opened, unlocked, and why
    // says why it could not be locked.
    open_result open(const std::string& path, std::string* why = nullptr);
    bool is_open() const { return fd_ >= 0; }
    bool locked() const { return lock_.has_value(); }
    // Releases the lock and closes the file.
    void close();

    // Reads up to out.size() bytes at offset; returns the count read (less
    // than asked only at the end of the file), or -1 on an error.
    std::int64_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
    // Writes all of data at offset and makes it durable; false if any of it
    // could not be written or synced. The file grows as needed.
    bool write_at(std::uint64_t offset, std::span<const std::uint8_t> data);
    std::optional<std::uint64_t> size() const;

  private:
    int fd_ = -1;
    std::optional<image_lock> lock_;
};

} // namespace mk
