// A host file read and written at byte offsets, for the virtual disk images.
// Opening never truncates: an existing file is opened for update, a missing
// one is created empty (mode 0644). Offsets are 64-bit. A write returns
// success only once its data is durable (fdatasync), so a sector that was
// answered as written survives the server being killed or the host crashing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mk {

class block_file {
  public:
    block_file() = default;
    ~block_file();
    block_file(const block_file&) = delete;
    block_file& operator=(const block_file&) = delete;
    block_file(block_file&& other) noexcept;
    block_file& operator=(block_file&& other) noexcept;

    // Opens (or creates) path for reading and writing; true if open. why,
    // when given, gets the reason otherwise.
    bool open(const std::string& path, std::string* why = nullptr);
    bool is_open() const { return fd_ >= 0; }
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
};

} // namespace mk
