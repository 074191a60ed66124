// Making a new, empty RBF file system on a sector device: the identification
// sector, the allocation map (system sectors and the root directory marked,
// the bits past the last cluster set), and the root directory's descriptor
// with its ".." and "." entries, so the Dragon can use the disk with no
// `format` run.
//
// Geometry: the cluster size is the smallest power of two for which the map
// fits DD.MAP's 65535 bytes, unless one is asked for. The map starts at LSN
// 1, the root's descriptor follows it, then 8 sectors of root directory, all
// rounded up to whole clusters.
#pragma once

#include <cstdint>
#include <string>

#include "rbf/id_sector.hpp"
#include "rbf/os9_date.hpp"
#include "rbf/rbf_result.hpp"
#include "rbf/sector_device.hpp"

namespace mk::rbf {

struct format_options {
    std::uint32_t total_sectors = 0;
    std::uint32_t cluster_sectors = 0; // 0: the smallest that fits
    std::string name;                  // up to 32 characters
    os9_date created;
    std::uint16_t disk_id = 0;
    std::uint16_t sectors_per_track = 32;
};

struct format_geometry {
    std::uint32_t cluster_sectors = 0;
    std::uint32_t clusters = 0;
    std::uint32_t map_bytes = 0;
    std::uint32_t map_sectors = 0;
    std::uint32_t root_lsn = 0;
    std::uint32_t root_dir_sectors = 0; // after the descriptor, to the end of its cluster
};

class formatter {
  public:
    // Fewest sectors a disk can have: LSN 0, a map sector, the root.
    static constexpr std::uint32_t min_sectors = 16;

    static result<format_geometry> plan(const format_options& options, std::size_t sector_size);
    // Writes the new file system's sectors (the device must be as long as
    // total_sectors already, or read zeros there).
    static status write(sector_device& device, const format_options& options);
};

} // namespace mk::rbf
