// LSN 0, the identification sector: the disk's size and geometry, where its
// allocation map and root directory are, its owner, attributes, date and
// name. Decoded from and encoded into a sector by the table in layout.hpp;
// the bytes past the table (later systems' fields) are carried through.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rbf/layout.hpp"
#include "rbf/os9_date.hpp"

namespace mk::rbf {

struct id_sector {
    std::uint32_t total_sectors = 0;     // DD.TOT
    std::uint8_t track_sectors = 0;      // DD.TKS
    std::uint16_t map_bytes = 0;         // DD.MAP
    std::uint16_t cluster_sectors = 0;   // DD.BIT (0 is read as 1: see cluster_size)
    std::uint32_t root_lsn = 0;          // DD.DIR
    std::uint16_t owner = 0;             // DD.OWN
    std::uint8_t attributes = 0;         // DD.ATT
    std::uint16_t disk_id = 0;           // DD.DSK
    std::uint8_t format = 0;             // DD.FMT
    std::uint16_t sectors_per_track = 0; // DD.SPT
    std::uint16_t reserved = 0;          // DD.RES
    std::uint32_t boot_lsn = 0;          // DD.BT
    std::uint16_t boot_bytes = 0;        // DD.BSZ
    std::array<std::uint8_t, 5> created{};
    std::array<std::uint8_t, 32> name{};
    std::array<std::uint8_t, 32> options{};
    // The whole sector as read, so what lies past the table survives a rewrite.
    std::vector<std::uint8_t> raw;

    std::uint32_t cluster_size() const { return cluster_sectors == 0 ? 1 : cluster_sectors; }
    // The volume name as text: up to 32 bytes, ended by the byte with bit 7
    // set (or a NUL), bit 7 cleared.
    std::string name_text() const;
    void set_name(const std::string& text);

    static id_sector decode(std::span<const std::uint8_t> sector);
    // The sector, sector_bytes long: raw (if as long) with the table's fields
    // written over it.
    std::vector<std::uint8_t> encode(std::size_t sector_bytes) const;
};

} // namespace mk::rbf
