// The byte layout of the OS-9 RBF file system, written once: the
// identification sector (LSN 0), the file descriptor (one sector per file) and
// the 32-byte directory entry. Numbers are unsigned big-endian; an LSN is 3
// bytes. Every encoder and decoder in src/rbf walks these tables.
//
//  identification sector          file descriptor          directory entry
//  off size field                 off size field           off size field
//  0x00  3 DD.TOT total sectors   0x00   1 FD.ATT          0   29 name, last
//  0x03  1 DD.TKS track sectors   0x01   2 FD.OWN                  char | 0x80
//  0x04  2 DD.MAP map bytes       0x03   5 FD.DAT modified 29   3 FD's LSN
//  0x06  2 DD.BIT cluster sectors 0x08   1 FD.LNK links
//  0x08  3 DD.DIR root FD's LSN   0x09   4 FD.SIZ bytes
//  0x0B  2 DD.OWN owner           0x0D   3 FD.Creat created
//  0x0D  1 DD.ATT attributes      0x10 240 FD.SEG 48 x (LSN 3, sectors 2)
//  0x0E  2 DD.DSK disk id
//  0x10  1 DD.FMT format          Dates: year - 1900, month, day, hour, minute
//  0x11  2 DD.SPT sectors/track   (FD.Creat: the first three only).
//  0x13  2 DD.RES reserved
//  0x15  3 DD.BT  boot LSN        Bytes 0x60 and up of LSN 0 (later systems'
//  0x18  2 DD.BSZ boot bytes      fields) are neither required nor changed;
//  0x1A  5 DD.DAT created         a descriptor sector's bytes past 0xFF are 0.
//  0x1F 32 DD.NAM volume name
//  0x3F 32 DD.OPT path options
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mk::rbf {

// A field's place in its structure.
template <class Field> struct field_layout {
    std::size_t offset;
    std::size_t size;
    Field which;
};

enum class id_field : std::uint8_t {
    dd_tot,
    dd_tks,
    dd_map,
    dd_bit,
    dd_dir,
    dd_own,
    dd_att,
    dd_dsk,
    dd_fmt,
    dd_spt,
    dd_res,
    dd_bt,
    dd_bsz,
    dd_dat,
    dd_nam,
    dd_opt,
};
inline constexpr std::size_t id_fields_size = 0x5F;
inline constexpr std::array<field_layout<id_field>, 16> id_layout = {{
    {0x00, 3, id_field::dd_tot},
    {0x03, 1, id_field::dd_tks},
    {0x04, 2, id_field::dd_map},
    {0x06, 2, id_field::dd_bit},
    {0x08, 3, id_field::dd_dir},
    {0x0B, 2, id_field::dd_own},
    {0x0D, 1, id_field::dd_att},
    {0x0E, 2, id_field::dd_dsk},
    {0x10, 1, id_field::dd_fmt},
    {0x11, 2, id_field::dd_spt},
    {0x13, 2, id_field::dd_res},
    {0x15, 3, id_field::dd_bt},
    {0x18, 2, id_field::dd_bsz},
    {0x1A, 5, id_field::dd_dat},
    {0x1F, 32, id_field::dd_nam},
    {0x3F, 32, id_field::dd_opt},
}};

enum class fd_field : std::uint8_t { fd_att, fd_own, fd_dat, fd_lnk, fd_siz, fd_creat, fd_seg };
inline constexpr std::size_t fd_fields_size = 256;
inline constexpr std::array<field_layout<fd_field>, 7> fd_layout = {{
    {0x00, 1, fd_field::fd_att},
    {0x01, 2, fd_field::fd_own},
    {0x03, 5, fd_field::fd_dat},
    {0x08, 1, fd_field::fd_lnk},
    {0x09, 4, fd_field::fd_siz},
    {0x0D, 3, fd_field::fd_creat},
    {0x10, 240, fd_field::fd_seg},
}};
// One entry of FD.SEG.
inline constexpr std::size_t segment_lsn_size = 3;
inline constexpr std::size_t segment_count_size = 2;
inline constexpr std::size_t segment_size = segment_lsn_size + segment_count_size;
inline constexpr std::size_t max_segments = 48;

enum class entry_field : std::uint8_t { name, fd_lsn };
inline constexpr std::size_t entry_size = 32;
inline constexpr std::array<field_layout<entry_field>, 2> entry_layout = {{
    {0, 29, entry_field::name},
    {29, 3, entry_field::fd_lsn},
}};
inline constexpr std::size_t max_name_length = 29;

// The limits that follow from the field sizes.
inline constexpr std::uint32_t max_total_sectors = 0xFFFFFF; // DD.TOT, 3 bytes
inline constexpr std::uint32_t max_map_bytes = 0xFFFF;       // DD.MAP, 2 bytes
inline constexpr std::uint32_t max_segment_sectors = 0xFFFF; // a segment's count, 2 bytes
inline constexpr std::uint8_t name_end_mark = 0x80;

// FD.ATT and DD.ATT bits, and their letters from bit 7 down ("dsewrewr").
namespace attr {
inline constexpr std::uint8_t directory = 0x80;
inline constexpr std::uint8_t single_user = 0x40;
inline constexpr std::uint8_t public_execute = 0x20;
inline constexpr std::uint8_t public_write = 0x10;
inline constexpr std::uint8_t public_read = 0x08;
inline constexpr std::uint8_t execute = 0x04;
inline constexpr std::uint8_t write = 0x02;
inline constexpr std::uint8_t read = 0x01;
inline constexpr char letters[9] = "dsewrewr";
} // namespace attr

// The table's fields follow each other with no gap or overlap and end at
// `end`.
template <class Table> constexpr bool is_contiguous(const Table& table, std::size_t end) {
    std::size_t next = 0;
    for (const auto& f : table) {
        if (f.offset != next) return false;
        next += f.size;
    }
    return next == end;
}
static_assert(is_contiguous(id_layout, id_fields_size));
static_assert(is_contiguous(fd_layout, fd_fields_size));
static_assert(is_contiguous(entry_layout, entry_size));
static_assert(fd_layout[6].size == max_segments * segment_size);
static_assert(entry_layout[0].size == max_name_length);

} // namespace mk::rbf
