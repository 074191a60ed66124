// A new RBF file system: geometry, LSN 0, the map and the root directory.
#include "rbf/formatter.hpp"

#include <vector>

#include "rbf/allocation_map.hpp"
#include "rbf/dir_entry.hpp"
#include "rbf/file_descriptor.hpp"

namespace mk::rbf {
namespace {

// Plans a disk's geometry from its options, then builds the first sectors in memory and writes
// them. write calls plan before touching the device, so refused options leave the disk unchanged.
// The one geometry then feeds LSN 0, the map and the root descriptor, which keeps the three in
// agreement.
constexpr std::uint32_t root_entries_sectors = 8;

// Integer division drops the remainder, so adding to - 1 first rounds up: 11 in steps of 4 gives
// 14 / 4 * 4 = 12. to must not be 0.
std::uint32_t round_up(std::uint32_t v, std::uint32_t to) {
    return (v + to - 1) / to * to;
}

} // namespace

result<format_geometry> formatter::plan(const format_options& o, std::size_t ss) {
    if (ss != 256 && ss != 512) return failure{"the sector size must be 256 or 512"};
    if (o.total_sectors < min_sectors)
        return failure{"a disk needs at least " + std::to_string(min_sectors) + " sectors"};
    if (o.total_sectors > max_total_sectors)
        return failure{"a disk can have at most 16777215 sectors (the RBF limit)"};
    if (o.name.size() > 32) return failure{"the disk name is longer than 32 characters"};
    // Bit 7 marks the end of a stored name and set_name clears it, so a character above 0x7E would
    // not come back as given.
    for (char c : o.name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return failure{"the disk name may hold printable ASCII characters only"};
    format_geometry g;
    auto clusters_for = [&](std::uint32_t bit) { return (o.total_sectors + bit - 1) / bit; };
    if (o.cluster_sectors != 0) {
        const std::uint32_t bit = o.cluster_sectors;
        if ((bit & (bit - 1)) != 0 || bit > 32768)
            return failure{"the cluster size must be a power of two up to 32768"};
        if ((clusters_for(bit) + 7) / 8 > max_map_bytes) {
            std::uint32_t least = bit;
            // Doubling keeps the suggestion a power of two, so the size named in the message
            // passes the check above.
            while ((clusters_for(least) + 7) / 8 > max_map_bytes)
                least *= 2;
            return failure{"clusters of " + std::to_string(bit) + " sectors are too small for " +
                           std::to_string(o.total_sectors) +
                           " sectors (the map would pass 65535 bytes); use at least " +
                           std::to_string(least)};
        }
        g.cluster_sectors = bit;
    } else {
        g.cluster_sectors = 1;
        // At 16777215 sectors, clusters of 32 need 65536 map bytes, one too many, so the loop ends
        // at 64 with 32768.
        while ((clusters_for(g.cluster_sectors) + 7) / 8 > max_map_bytes)
            g.cluster_sectors *= 2;
    }
    g.clusters = clusters_for(g.cluster_sectors);
    g.map_bytes = (g.clusters + 7) / 8;
    g.map_sectors = static_cast<std::uint32_t>((g.map_bytes + ss - 1) / ss);
    g.root_lsn = 1 + g.map_sectors;
    // Space is handed out in whole clusters, so the root directory takes what is left of its last
    // one. With root_lsn 2 and clusters of 4, 11 rounds up to 12 and the directory gets 9 sectors,
    // not 8.
    const std::uint32_t used_end =
        round_up(g.root_lsn + 1 + root_entries_sectors, g.cluster_sectors);
    if (used_end > o.total_sectors)
        return failure{"the disk is too small for its map and root directory"};
    g.root_dir_sectors = used_end - (g.root_lsn + 1);
    return g;
}

status formatter::write(sector_device& device, const format_options& o) {
    const std::size_t ss = device.sector_size();
    auto planned = plan(o, ss);
    if (!planned.ok()) return planned.as_failure();
    const format_geometry& g = planned.value();

    id_sector id;
    id.total_sectors = o.total_sectors;
    // DD.TKS has one byte, so larger tracks are capped here; DD.SPT below keeps the full number.
    id.track_sectors = static_cast<std::uint8_t>(std::min<std::uint16_t>(o.sectors_per_track, 255));
    id.map_bytes = static_cast<std::uint16_t>(g.map_bytes);
    id.cluster_sectors = static_cast<std::uint16_t>(g.cluster_sectors);
    id.root_lsn = g.root_lsn;
    id.owner = 0;
    id.attributes = 0xFF;
    id.disk_id = o.disk_id;
    id.format = 0;
    id.sectors_per_track = o.sectors_per_track;
    id.created = o.created.bytes();
    id.set_name(o.name);

    allocation_map map(std::vector<std::uint8_t>(g.map_bytes, 0), g.clusters);
    // plan ended the directory on a cluster boundary, so this division is exact: (2 + 1 + 9) / 4
    // marks 3 clusters.
    map.mark(0, (g.root_lsn + 1 + g.root_dir_sectors) / g.cluster_sectors, true);
    map.set_tail_bits();
    // The device takes whole sectors, so the map is padded with zeros past its last byte.
    std::vector<std::uint8_t> map_sectors(std::size_t{g.map_sectors} * ss, 0);
    std::copy(map.bytes().begin(), map.bytes().end(), map_sectors.begin());

    file_descriptor root;
    root.attributes = attr::directory | attr::public_execute | attr::public_write |
                      attr::public_read | attr::execute | attr::write | attr::read;
    root.owner = 0;
    root.modified = o.created.bytes();
    root.created = o.created.day_bytes();
    root.links = 1;
    // The size counts just the two entries written below, 64 bytes, while the segment holds the
    // whole reserved space.
    root.size = 2 * entry_size;
    root.segments = {{g.root_lsn + 1, g.root_dir_sectors}};

    std::vector<std::uint8_t> entries(std::size_t{g.root_dir_sectors} * ss, 0);
    // The root is its own parent, so both entries lead to its descriptor. ".." must come first:
    // root_looks_right in volume.cpp tests for it there.
    dir_entry::make("..", g.root_lsn).encode(std::span(entries.data(), entry_size));
    dir_entry::make(".", g.root_lsn).encode(std::span(entries.data() + entry_size, entry_size));

    // The chain stops at the first failure, so last_error still describes the call that failed.
    if (!device.write(0, id.encode(ss)) || !device.write(1, map_sectors) ||
        !device.write(g.root_lsn, root.encode(ss)) || !device.write(g.root_lsn + 1, entries) ||
        !device.sync())
        return failure{"cannot write the new disk: " + device.last_error()};
    return success();
}

} // namespace mk::rbf
