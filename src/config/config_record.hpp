// The 633-byte file image of config_info_type ("mikorda3.cfg"): byte-packed,
// integers little-endian, no header. The offsets below are the only place the
// layout is written; encode and decode both walk this table.
//
//   offset size field          offset size field
//        0    2 emulation         366  200 user_dir (NUL-terminated text)
//        2    4 reserved_1        566    2 fore_colour
//        6    4 reserved_2        568    2 back_colour
//       10   50 reserved_3        570    1 screen_saver
//       60    2 base_addr         571    1 irq
//       62    2 hard_drives       572    1 dma
//       64    2 sector_size       573   60 reserved_4
//       66  300 keymap (keys[state][key][slot], in that order)
//
// Reserved fields and the bytes behind user_dir's terminator are carried
// through unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "config/config_info.hpp"

namespace mk {

class config_record {
  public:
    static constexpr std::size_t size = 633;

    enum class field : std::uint8_t {
        emulation,
        reserved_1,
        reserved_2,
        reserved_3,
        base_addr,
        hard_drives,
        sector_size,
        keymap,
        user_dir,
        fore_colour,
        back_colour,
        screen_saver,
        irq,
        dma,
        reserved_4,
    };
    struct field_layout {
        std::size_t offset;
        std::size_t size;
        field which;
    };
    static constexpr std::array<field_layout, 15> layout = {{
        {0, 2, field::emulation},
        {2, 4, field::reserved_1},
        {6, 4, field::reserved_2},
        {10, 50, field::reserved_3},
        {60, 2, field::base_addr},
        {62, 2, field::hard_drives},
        {64, 2, field::sector_size},
        {66, 300, field::keymap},
        {366, 200, field::user_dir},
        {566, 2, field::fore_colour},
        {568, 2, field::back_colour},
        {570, 1, field::screen_saver},
        {571, 1, field::irq},
        {572, 1, field::dma},
        {573, 60, field::reserved_4},
    }};

    static std::array<std::uint8_t, size> encode(const config_info_type& config);
    // Fewer than size bytes fill the start of the record, the rest is zero;
    // bytes beyond size are ignored.
    static config_info_type decode(std::span<const std::uint8_t> bytes);
};

} // namespace mk
