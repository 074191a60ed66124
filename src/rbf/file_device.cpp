// Sector reads and writes on an image file, at LSN x sector size in 64 bits.
#include "rbf/file_device.hpp"

namespace mk::rbf {

bool file_device::read(std::uint32_t lsn, std::span<std::uint8_t> out) {
    return file_.read_at(std::uint64_t{lsn} * sector_size_, out);
}

bool file_device::write(std::uint32_t lsn, std::span<const std::uint8_t> data) {
    return file_.write_at(std::uint64_t{lsn} * sector_size_, data);
}

std::string file_device::last_error() const {
    return file_.last_error().empty() ? "input/output error" : file_.last_error();
}

} // namespace mk::rbf
