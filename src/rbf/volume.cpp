// Opening an RBF volume and bounded access to its sectors.
#include "rbf/volume.hpp"

#include <algorithm>
#include <cstdio>

namespace mk::rbf {
namespace {

// Opens a volume by checking LSN 0 and loading the map, then gives bounded access to descriptors,
// sectors and file contents. open builds the object only after the geometry has passed, and the
// range checks rely on that geometry afterwards. Map changes stay in memory until flush_map writes
// the sectors that differ from stored_map_. Flushing does not make them durable, so sync has to
// follow it. This constant caps how much read_contents reads at a time.
constexpr std::size_t chunk_bytes = 1 << 20;

bool is_power_of_two(std::uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

std::string lsn_text(std::uint64_t lsn) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(lsn));
    return buf;
}

// Whether LSN 0 read at this sector size leads to a directory descriptor
// whose first entry is "..".
bool root_looks_right(sector_device& device) {
    const std::size_t ss = device.sector_size();
    std::vector<std::uint8_t> sector(ss);
    if (!device.read(0, sector)) return false;
    const id_sector id = id_sector::decode(sector);
    // Each LSN is checked against the disk's size before it is followed, since at the wrong sector
    // size these fields can hold anything.
    if (id.total_sectors == 0 || id.root_lsn == 0 || id.root_lsn >= id.total_sectors) return false;
    if (!device.read(id.root_lsn, sector)) return false;
    const file_descriptor fd = file_descriptor::decode(sector);
    if (!fd.is_directory() || fd.segments.empty()) return false;
    if (fd.segments[0].lsn >= id.total_sectors) return false;
    if (!device.read(fd.segments[0].lsn, sector)) return false;
    // The bytes of "..": a plain dot, then a dot with the end mark, 0x2E | 0x80 = 0xAE.
    return sector[0] == 0x2E && sector[1] == 0xAE;
}

} // namespace

// stored_map_ is copied from map_ because the parameter has been moved from by then. Members are
// initialized in the order of their declaration, so map_ must be declared before stored_map_.
volume::volume(sector_device& device, id_sector id, std::uint32_t map_sectors, allocation_map map)
    : device_(&device), id_(std::move(id)), map_sectors_(map_sectors), map_(std::move(map)),
      stored_map_(map_.bytes()) {}

// 512 is chosen only when it alone leads to a root directory. If both sizes do, or neither, the
// answer is 256, and it is left to open to report a bad disk.
std::size_t volume::probe_sector_size(sector_device& at_256, sector_device& at_512) {
    const bool small = root_looks_right(at_256);
    const bool large = root_looks_right(at_512);
    return large && !small ? 512 : 256;
}

result<volume> volume::open(sector_device& device) {
    const std::size_t ss = device.sector_size();
    if (ss != 256 && ss != 512) return failure{"sector size must be 256 or 512"};
    std::vector<std::uint8_t> sector(ss);
    if (!device.read(0, sector))
        return failure{"cannot read the identification sector: " + device.last_error()};
    id_sector id = id_sector::decode(sector);
    const std::string not_rbf = "not an OS-9 RBF disk: ";
    if (id.total_sectors == 0) return failure{not_rbf + "the identification sector says 0 sectors"};
    // cluster_size() turns a stored 0 into 1, so 0 passes here and the division below cannot be by
    // zero.
    if (!is_power_of_two(id.cluster_size()))
        return failure{not_rbf + "a cluster of " + std::to_string(id.cluster_sectors) +
                       " sectors is not a power of two"};
    if (id.map_bytes == 0) return failure{not_rbf + "the allocation map has no bytes"};
    const std::uint32_t map_sectors = static_cast<std::uint32_t>((id.map_bytes + ss - 1) / ss);
    // At least one sector must remain after LSN 0 and the map. The sum is made in 64 bits.
    if (std::uint64_t{1} + map_sectors >= id.total_sectors)
        return failure{not_rbf + "the allocation map does not fit on the disk"};
    // The map fills LSN 1 to map_sectors, so the root can start at map_sectors + 1 at the
    // earliest.
    if (id.root_lsn <= map_sectors || id.root_lsn >= id.total_sectors)
        return failure{not_rbf + "the root directory's LSN " + lsn_text(id.root_lsn) +
                       " lies outside the disk's data area"};
    std::vector<std::uint8_t> map_image(std::size_t{map_sectors} * ss);
    if (!device.read(1, map_image))
        return failure{"cannot read the allocation map: " + device.last_error()};
    // Drops the padding after DD.MAP's bytes, so the map holds only real map bytes; flush_map
    // reads the padding again when it rewrites that sector.
    map_image.resize(id.map_bytes);
    // A partial last cluster counts as one: 630 sectors in clusters of 4 make 158.
    const std::uint32_t clusters = (id.total_sectors + id.cluster_size() - 1) / id.cluster_size();
    return volume(device, std::move(id), map_sectors,
                  allocation_map(std::move(map_image), clusters));
}

// Both values are 64 bits wide so that a damaged LSN or count cannot wrap round and pass. A range
// that ends exactly at the last sector is accepted.
bool volume::on_disk(std::uint64_t lsn, std::uint64_t n) const {
    return lsn + n <= id_.total_sectors;
}

bool volume::in_data_area(std::uint64_t lsn, std::uint64_t n) const {
    return lsn > map_sectors_ && on_disk(lsn, n);
}

// Call this straight after the failed device call, as last_error tells of the latest one.
status volume::io_error(const char* what) const {
    return failure{std::string(what) + ": " + device_->last_error()};
}

result<file_descriptor> volume::read_fd(std::uint32_t lsn) {
    // The stricter check keeps a bad directory entry from having LSN 0 or a map sector decoded as
    // a descriptor.
    if (!in_data_area(lsn, 1))
        return failure{"a file descriptor's LSN " + lsn_text(lsn) + " lies outside the disk"};
    std::vector<std::uint8_t> sector(sector_size());
    if (!device_->read(lsn, sector)) return io_error("cannot read a file descriptor").as_failure();
    return file_descriptor::decode(sector);
}

status volume::write_fd(std::uint32_t lsn, const file_descriptor& fd) {
    return write_sectors(lsn, fd.encode(sector_size()));
}

status volume::read_sectors(std::uint32_t lsn, std::span<std::uint8_t> out) {
    if (!on_disk(lsn, out.size() / sector_size()))
        return failure{"sector " + lsn_text(lsn) + " lies past the end of the disk"};
    if (!device_->read(lsn, out)) return io_error("cannot read the image");
    return success();
}

status volume::write_sectors(std::uint32_t lsn, std::span<const std::uint8_t> data) {
    // Whole sectors only, and never outside the disk.
    if (data.size() % sector_size() != 0 || !on_disk(lsn, data.size() / sector_size()))
        return failure{"refused a write outside the disk at sector " + lsn_text(lsn)};
    if (!device_->write(lsn, data)) return io_error("cannot write the image");
    return success();
}

// Segments and size come from the disk, so they are checked before any contents are read. Nine
// sectors of 256 bytes hold 2304, so a size of 2305 is refused.
status volume::check_extent(const file_descriptor& fd) const {
    for (const segment& s : fd.segments)
        if (!in_data_area(s.lsn, s.sectors))
            return failure{"a segment (" + std::to_string(s.sectors) + " sectors at " +
                           lsn_text(s.lsn) + ") lies outside the disk's data area"};
    if (fd.size > fd.allocated_sectors() * sector_size())
        return failure{"its size (" + std::to_string(fd.size) +
                       " bytes) is larger than its segments hold"};
    return success();
}

// Passes the file to sink in order, in pieces of at most chunk_bytes. The buffer is reused, so
// sink must not keep the span after it returns; returning false stops the read. An empty file
// never calls sink.
status volume::read_contents(const file_descriptor& fd,
                             const std::function<bool(std::span<const std::uint8_t>)>& sink) {
    const status extent = check_extent(fd);
    if (!extent.ok()) return extent;
    const std::size_t ss = sector_size();
    std::uint64_t left = fd.size;
    std::vector<std::uint8_t> buffer;
    for (const segment& s : fd.segments) {
        std::uint32_t lsn = s.lsn;
        // Reads just the sectors that still hold file bytes: with 600 bytes left at 256 a sector,
        // (600 + 255) / 256 = 3, even if the segment has 9.
        std::uint64_t sectors = std::min<std::uint64_t>(s.sectors, (left + ss - 1) / ss);
        while (sectors > 0 && left > 0) {
            const std::uint64_t n = std::min<std::uint64_t>(sectors, chunk_bytes / ss);
            buffer.resize(n * ss);
            if (!device_->read(lsn, buffer)) return io_error("cannot read the image");
            // The last piece stops at the file's size, so for those 600 bytes sink gets 600 of the
            // 768 read.
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, n * ss));
            if (!sink(std::span<const std::uint8_t>(buffer.data(), take)))
                return failure{"cannot write the copy"};
            left -= take;
            lsn += static_cast<std::uint32_t>(n);
            sectors -= n;
        }
        if (left == 0) break;
    }
    return success();
}

result<std::vector<std::uint8_t>> volume::read_all(const file_descriptor& fd,
                                                   std::uint32_t max_bytes) {
    // Tested before anything is read, so a damaged size cannot make the vector grow beyond the
    // caller's limit.
    if (fd.size > max_bytes)
        return failure{"it claims " + std::to_string(fd.size) + " bytes, more than the " +
                       std::to_string(max_bytes) + " allowed"};
    std::vector<std::uint8_t> out;
    const status s = read_contents(fd, [&](std::span<const std::uint8_t> chunk) {
        out.insert(out.end(), chunk.begin(), chunk.end());
        return true;
    });
    if (!s.ok()) return s.as_failure();
    return out;
}

// Finds the sector that holds a byte offset. With 4 sectors at LSN 100 and 10 at 200, offset 2400
// at 256 bytes a sector is sector 9; less the first 4 that leaves 5, so LSN 205. The limit is the
// allocated space, not the file's size: past the last segment the result is empty.
std::optional<std::uint32_t> volume::lsn_at(const file_descriptor& fd, std::uint64_t offset) const {
    std::uint64_t sector = offset / sector_size();
    for (const segment& s : fd.segments) {
        if (sector < s.sectors) return static_cast<std::uint32_t>(s.lsn + sector);
        sector -= s.sectors;
    }
    return std::nullopt;
}

// Compares the map with stored_map_ one sector at a time and writes only those that changed, so an
// unchanged map costs no device access.
status volume::flush_map() {
    const std::size_t ss = sector_size();
    const auto& now = map_.bytes();
    for (std::uint32_t i = 0; i < map_sectors_; ++i) {
        const std::size_t from = std::size_t{i} * ss;
        // The last map sector may be partly used: a 79-byte map compares bytes 0 to 78 only.
        const std::size_t to = std::min(from + ss, now.size());
        if (std::equal(now.begin() + static_cast<std::ptrdiff_t>(from),
                       now.begin() + static_cast<std::ptrdiff_t>(to),
                       stored_map_.begin() + static_cast<std::ptrdiff_t>(from)))
            continue;
        // The map's last sector keeps whatever lies past DD.MAP.
        std::vector<std::uint8_t> sector(ss);
        if (!device_->read(1 + i, sector)) return io_error("cannot read the allocation map");
        std::copy(now.begin() + static_cast<std::ptrdiff_t>(from),
                  now.begin() + static_cast<std::ptrdiff_t>(to), sector.begin());
        const status w = write_sectors(1 + i, sector);
        if (!w.ok()) return w;
        // Updated only once the write has succeeded, so after a failure the next flush tries this
        // sector and the later ones again but skips those already written.
        std::copy(now.begin() + static_cast<std::ptrdiff_t>(from),
                  now.begin() + static_cast<std::ptrdiff_t>(to),
                  stored_map_.begin() + static_cast<std::ptrdiff_t>(from));
    }
    return success();
}

status volume::sync() {
    if (!device_->sync()) return io_error("cannot make the image's writes durable");
    return success();
}

} // namespace mk::rbf
