// libFuzzer target for the RBF reader and writer of mikorda-disk: a disk image
// is untrusted input, so whatever it holds, opening, checking, listing,
// reading, writing and mending it must end with a result or an error, never
// a crash, a hang or a write outside the disk.
//
// Input layout:
//   byte 0   bit 0: 512-byte sectors (else 256); bit 1: damage mode (below);
//            bits 2-7: which file the writes aim at
//   rest     raw mode: the image itself. Damage mode: three-byte patches
//            (offset high, offset low, value) applied to a small, sound disk
//            holding files and directories, so the damage lands on real
//            structures rather than on noise.
//
// What must hold: no write lands past the larger of the image's length and
// DD.TOT sectors (writes past 4 MB fail, as on a full disk, to bound memory); after a repair the
// map agrees with the walk; on an image that checked clean, a put leaves it clean and reads back
// byte-identical.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "rbf/disk_check.hpp"
#include "rbf/file_system.hpp"
#include "rbf/formatter.hpp"
#include "rbf/sector_device.hpp"
#include "rbf/volume.hpp"

namespace {

using namespace mk::rbf;
using bytes = std::vector<std::uint8_t>;

constexpr os9_date date{124, 1, 2, 3, 4};
constexpr std::size_t max_image = 1 << 17;
constexpr std::uint32_t base_sectors = 120;
constexpr std::size_t max_grown = 4 << 20;
constexpr std::uint32_t max_clusters = 1 << 16;

void must(bool condition) {
    if (!condition) std::abort();
}

result<std::uint32_t> put(file_system& fs, const std::string& path, const bytes& data) {
    std::size_t at = 0;
    new_file info;
    info.modified = date;
    info.created = date;
    return fs.put_file(
        path, data.size(),
        [&](std::span<std::uint8_t> out) {
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), out.size(), out.begin());
            at += out.size();
            return true;
        },
        info);
}

result<bytes> get(file_system& fs, const std::string& path) {
    auto lsn = fs.resolve(path);
    if (!lsn.ok()) return lsn.as_failure();
    bytes out;
    const status s = fs.read_file(lsn.value(), [&](std::span<const std::uint8_t> c) {
        out.insert(out.end(), c.begin(), c.end());
        return true;
    });
    if (!s.ok()) return s.as_failure();
    return out;
}

// A sound disk with a few files and a tree.
bytes base_image(std::size_t ss) {
    memory_device device(bytes(std::size_t{base_sectors} * ss, 0), ss);
    format_options o;
    o.total_sectors = base_sectors;
    o.created = date;
    o.name = "FUZZ";
    if (!formatter::write(device, o).ok()) std::abort();
    auto vol = volume::open(device);
    must(vol.ok());
    file_system fs(vol.value(), date);
    (void)fs.make_directory("/D");
    (void)fs.make_directory("/D/E");
    (void)put(fs, "/A", bytes(700, 0x41));
    (void)put(fs, "/D/B", bytes(300, 0x42));
    (void)put(fs, "/D/E/C", bytes(1, 0x43));
    return device.bytes();
}

// Every descriptor reachable from the root, read in full, each directory once.
void read_everything(file_system& fs, volume& vol) {
    std::vector<std::uint32_t> todo = {vol.root_lsn()};
    std::set<std::uint32_t> seen = {vol.root_lsn()};
    while (!todo.empty()) {
        const std::uint32_t dir = todo.back();
        todo.pop_back();
        auto entries = fs.list(dir);
        if (!entries.ok()) continue;
        for (const listed_file& f : entries.value()) {
            if (!f.fd) continue;
            if (f.fd->is_directory()) {
                if (seen.insert(f.fd_lsn).second) todo.push_back(f.fd_lsn);
            } else {
                (void)fs.read_file(f.fd_lsn, [](std::span<const std::uint8_t>) { return true; });
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t ss = (data[0] & 1) != 0 ? 512 : 256;
    const bool damage = (data[0] & 2) != 0;
    const int target = data[0] >> 2;
    bytes image;
    if (damage) {
        image = base_image(ss);
        for (std::size_t i = 1; i + 2 < size; i += 3) {
            const std::size_t at = (std::size_t{data[i]} << 8 | data[i + 1]) % image.size();
            image[at] = data[i + 2];
        }
    } else {
        image.assign(data + 1, data + std::min(size, max_image + 1));
    }
    memory_device device(image, ss);
    device.limit_size(std::max<std::size_t>(image.size(), max_grown));
    auto opened = volume::open(device);
    if (!opened.ok()) {
        must(device.bytes() == image); // a refused image is never written
        return 0;
    }
    volume& vol = opened.value();
    // The check's cost grows with the map (up to 524280 clusters); maps much
    // larger than any image here would only slow the search down.
    if (vol.map().clusters() > max_clusters) return 0;
    const std::uint64_t limit =
        std::max<std::uint64_t>(image.size(), std::uint64_t{vol.total_sectors()} * ss);
    disk_check check(vol);
    const check_report before = check.run();
    file_system fs(vol, date);
    read_everything(fs, vol);
    must(device.bytes() == image); // reading never writes

    const char* paths[] = {"/A", "/D/B", "/D/E/C", "/NEW", "/D/NEW", "/D/E"};
    const std::string path = paths[target % 6];
    const bytes payload(static_cast<std::size_t>(target) * 97, static_cast<std::uint8_t>(target));
    auto written = put(fs, path, payload);
    if (before.clean() && written.ok()) {
        auto back = get(fs, path);
        must(back.ok() && back.value() == payload);
        must(check.run().clean());
    }
    (void)fs.make_directory("/D/M");
    (void)fs.move("/D/B", "/D/E");
    (void)fs.remove("/D", target % 2 == 0);
    must(device.bytes().size() <= limit);

    (void)vol.sync();
    const check_report after = check.run();
    if (!check.repair(after).ok()) return 0;
    must(check.run().mendable == 0);
    must(device.bytes().size() <= limit);
    return 0;
}
