// An RBF volume opened on a sector device: its identification sector checked
// for sense (so that nothing after it can be led outside the disk), its
// allocation map in memory, and bounded access to descriptors and file
// contents. Every LSN that comes from the image is checked against the
// disk's size before it is used; a write never goes past DD.TOT.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "rbf/allocation_map.hpp"
#include "rbf/file_descriptor.hpp"
#include "rbf/id_sector.hpp"
#include "rbf/rbf_result.hpp"
#include "rbf/sector_device.hpp"

namespace mk::rbf {

class volume {
  public:
    // Reads and checks LSN 0 and the map.
    static result<volume> open(sector_device& device);
    // The sector size (256 or 512) at which LSN 0 of the image names a root
    // directory that looks like one; 256 when neither or both do.
    static std::size_t probe_sector_size(sector_device& at_256, sector_device& at_512);

    const id_sector& id() const { return id_; }
    std::size_t sector_size() const { return device_->sector_size(); }
    std::uint32_t total_sectors() const { return id_.total_sectors; }
    std::uint32_t cluster_size() const { return id_.cluster_size(); }
    std::uint32_t map_sectors() const { return map_sectors_; }
    std::uint32_t root_lsn() const { return id_.root_lsn; }
    allocation_map& map() { return map_; }
    const allocation_map& map() const { return map_; }
    sector_device& device() { return *device_; }

    // The cluster that holds lsn, and the first sector of a cluster.
    std::uint32_t cluster_of(std::uint32_t lsn) const { return lsn / cluster_size(); }
    std::uint32_t first_sector(std::uint32_t cluster) const { return cluster * cluster_size(); }

    // Sectors [lsn, lsn + n) lie on the disk (and past the map).
    bool on_disk(std::uint64_t lsn, std::uint64_t n) const;
    // A segment or descriptor that lies past the map and inside the disk.
    bool in_data_area(std::uint64_t lsn, std::uint64_t n) const;

    result<file_descriptor> read_fd(std::uint32_t lsn);
    status write_fd(std::uint32_t lsn, const file_descriptor& fd);
    status read_sectors(std::uint32_t lsn, std::span<std::uint8_t> out);
    status write_sectors(std::uint32_t lsn, std::span<const std::uint8_t> data);

    // Checks that the descriptor's segments lie inside the data area and
    // hold its FD.SIZ bytes.
    status check_extent(const file_descriptor& fd) const;
    // The file's bytes in order, chunk by chunk, cut at FD.SIZ.
    status read_contents(const file_descriptor& fd,
                         const std::function<bool(std::span<const std::uint8_t>)>& sink);
    // The whole file, refused when it holds more than max_bytes.
    result<std::vector<std::uint8_t>> read_all(const file_descriptor& fd, std::uint32_t max_bytes);
    // The LSN that holds the file's byte at offset (inside its segments).
    std::optional<std::uint32_t> lsn_at(const file_descriptor& fd, std::uint64_t offset) const;

    // Writes the map's sectors that changed since the last flush.
    status flush_map();
    status sync();

  private:
    volume(sector_device& device, id_sector id, std::uint32_t map_sectors, allocation_map map);
    status io_error(const char* what) const;

    sector_device* device_;
    id_sector id_;
    std::uint32_t map_sectors_ = 0;
    allocation_map map_;
    std::vector<std::uint8_t> stored_map_; // the map as it is in the image
};

} // namespace mk::rbf
