// The sectors of a disk image file, sector_size bytes each, LSN 0 at byte 0.
#pragma once

#include "platform/host/image_file.hpp"
#include "rbf/sector_device.hpp"

namespace mk::rbf {

class file_device final : public sector_device {
  public:
    file_device(image_file& file, std::size_t sector_size)
        : file_(file), sector_size_(sector_size) {}

    std::size_t sector_size() const override { return sector_size_; }
    bool read(std::uint32_t lsn, std::span<std::uint8_t> out) override;
    bool write(std::uint32_t lsn, std::span<const std::uint8_t> data) override;
    bool sync() override { return file_.sync(); }
    std::uint64_t byte_size() const override { return file_.size().value_or(0); }
    std::string last_error() const override;

  private:
    image_file& file_;
    std::size_t sector_size_;
};

} // namespace mk::rbf
