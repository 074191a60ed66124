// Where a disk image's sectors live: a file (file_device) or memory
// (memory_device, for tests and the fuzz target). Reads and writes are whole
// sectors; sectors beyond what the store holds read as zeros, as the server
// serves them, and a write there makes the store longer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mk::rbf {

class sector_device {
  public:
    virtual ~sector_device() = default;
    virtual std::size_t sector_size() const = 0;
    // out.size() is a multiple of sector_size().
    virtual bool read(std::uint32_t lsn, std::span<std::uint8_t> out) = 0;
    // data.size() is a multiple of sector_size().
    virtual bool write(std::uint32_t lsn, std::span<const std::uint8_t> data) = 0;
    // Makes every write so far durable.
    virtual bool sync() = 0;
    // The bytes the store holds now.
    virtual std::uint64_t byte_size() const = 0;
    // Why the last read, write or sync failed.
    virtual std::string last_error() const { return "input/output error"; }
};

class memory_device final : public sector_device {
  public:
    memory_device(std::vector<std::uint8_t> bytes, std::size_t sector_size)
        : bytes_(std::move(bytes)), sector_size_(sector_size) {}

    std::size_t sector_size() const override { return sector_size_; }
    bool read(std::uint32_t lsn, std::span<std::uint8_t> out) override {
        const std::uint64_t at = std::uint64_t{lsn} * sector_size_;
        std::fill(out.begin(), out.end(), std::uint8_t{0});
        if (at < bytes_.size()) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - at));
            std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), n, out.begin());
        }
        ++reads_;
        return true;
    }
    bool write(std::uint32_t lsn, std::span<const std::uint8_t> data) override {
        if (writes_left_ == 0) return false;
        if (writes_left_ > 0) --writes_left_;
        const std::uint64_t at = std::uint64_t{lsn} * sector_size_;
        if (at + data.size() > max_bytes_) return false;
        if (bytes_.size() < at + data.size()) bytes_.resize(at + data.size(), 0);
        std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
        return true;
    }
    bool sync() override { return true; }
    std::uint64_t byte_size() const override { return bytes_.size(); }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // After n more writes every write fails (n < 0: never), to stand for a
    // run that is cut off part-way.
    void fail_after_writes(long n) { writes_left_ = n; }
    long reads() const { return reads_; }
    // Writes that would make the store longer than this fail, as a full
    // disk would (the fuzz target keeps its memory bounded so).
    void limit_size(std::uint64_t max_bytes) { max_bytes_ = max_bytes; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t sector_size_;
    long writes_left_ = -1;
    long reads_ = 0;
    std::uint64_t max_bytes_ = UINT64_MAX;
};

} // namespace mk::rbf
