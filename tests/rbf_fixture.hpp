// A small formatted RBF disk in memory for the rbf tests, with helpers to put
// and get whole files and to run the check.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rbf/disk_check.hpp"
#include "rbf/file_system.hpp"
#include "rbf/formatter.hpp"
#include "rbf/sector_device.hpp"
#include "rbf/volume.hpp"

namespace mk::rbf::testing {

using bytes = std::vector<std::uint8_t>;

inline bytes pattern(std::size_t n, std::uint8_t seed = 1) {
    bytes b(n);
    std::uint32_t x = seed * 2654435761u + 12345;
    for (auto& v : b) {
        x = x * 1103515245u + 12345;
        v = static_cast<std::uint8_t>(x >> 16);
    }
    return b;
}

inline const os9_date test_date{124, 5, 17, 9, 30};

// A disk of total_sectors sectors, freshly formatted, opened as a volume.
struct memory_disk {
    std::unique_ptr<memory_device> device;
    std::optional<volume> vol;

    explicit memory_disk(std::uint32_t total_sectors, std::size_t sector_size = 256,
                         std::uint32_t cluster = 0) {
        device = std::make_unique<memory_device>(bytes(std::size_t{total_sectors} * sector_size, 0),
                                                 sector_size);
        format_options o;
        o.total_sectors = total_sectors;
        o.cluster_sectors = cluster;
        o.name = "TEST DISK";
        o.created = test_date;
        o.disk_id = 0x1234;
        const status s = formatter::write(*device, o);
        EXPECT_TRUE(s.ok()) << s.error();
        reopen();
    }
    // A disk made from an image's bytes (which may be damaged).
    memory_disk(bytes image, std::size_t sector_size) {
        device = std::make_unique<memory_device>(std::move(image), sector_size);
        reopen();
    }
    // Reads the volume afresh from the device, as a new run would.
    void reopen() {
        vol.reset();
        auto v = volume::open(*device);
        if (v.ok()) vol.emplace(std::move(v.value()));
    }
    file_system files() { return file_system(*vol, test_date); }

    result<std::uint32_t> put(const std::string& path, const bytes& data) {
        std::size_t at = 0;
        new_file info;
        info.modified = test_date;
        info.created = test_date;
        return files().put_file(
            path, data.size(),
            [&](std::span<std::uint8_t> out) {
                std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), out.size(),
                            out.begin());
                at += out.size();
                return true;
            },
            info);
    }
    result<bytes> get(const std::string& path) {
        auto fs = files();
        auto lsn = fs.resolve(path);
        if (!lsn.ok()) return lsn.as_failure();
        bytes out;
        const status s = fs.read_file(lsn.value(), [&](std::span<const std::uint8_t> chunk) {
            out.insert(out.end(), chunk.begin(), chunk.end());
            return true;
        });
        if (!s.ok()) return s.as_failure();
        return out;
    }
    check_report check() { return disk_check(*vol).run(); }
    std::string problems() {
        std::string text;
        for (const auto& p : check().problems)
            text += p + "\n";
        return text;
    }
    const bytes& image() const { return device->bytes(); }
};

} // namespace mk::rbf::testing
