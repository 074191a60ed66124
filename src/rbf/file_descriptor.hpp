// A file descriptor: the one sector that holds a file's attributes, owner,
// dates, link count, size and segment list (where its bytes lie). Decoded
// from and encoded into a sector by the table in layout.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rbf/layout.hpp"

namespace mk::rbf {

struct segment {
    std::uint32_t lsn = 0;
    std::uint32_t sectors = 0; // at most max_segment_sectors
    friend bool operator==(const segment&, const segment&) = default;
};

struct file_descriptor {
    std::uint8_t attributes = 0; // FD.ATT
    std::uint16_t owner = 0;     // FD.OWN
    std::array<std::uint8_t, 5> modified{};
    std::uint8_t links = 0; // FD.LNK
    std::uint32_t size = 0; // FD.SIZ
    std::array<std::uint8_t, 3> created{};
    // The segment list up to (not including) the first entry with count 0;
    // at most max_segments entries.
    std::vector<segment> segments;

    bool is_directory() const { return (attributes & attr::directory) != 0; }
    // The sectors that the segments hold together.
    std::uint64_t allocated_sectors() const;

    static file_descriptor decode(std::span<const std::uint8_t> sector);
    // The sector, sector_bytes (at least 256) long, zero past the fields.
    // Only the first max_segments segments are written.
    std::vector<std::uint8_t> encode(std::size_t sector_bytes) const;
};

// "dsewrewr" with '-' for each bit not set.
std::string attribute_letters(std::uint8_t attributes);

} // namespace mk::rbf
