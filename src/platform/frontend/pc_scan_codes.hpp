// The PC keyboard's extended keys as a PC BIOS reports them: the scan codes
// of the function keys and the editing keys in each shift state, and of the
// Alt combinations of the typing keys. Every front-end turns its own key
// events into these, so the codes are written once, here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace mk {

// F1-F12, plain and with Shift, Ctrl or Alt.
constexpr std::array<std::uint8_t, 12> f_key_scan_plain = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
                                                           0x41, 0x42, 0x43, 0x44, 0x85, 0x86};
constexpr std::array<std::uint8_t, 12> f_key_scan_shift = {0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
                                                           0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88};
constexpr std::array<std::uint8_t, 12> f_key_scan_ctrl = {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63,
                                                          0x64, 0x65, 0x66, 0x67, 0x89, 0x8A};
constexpr std::array<std::uint8_t, 12> f_key_scan_alt = {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D,
                                                         0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C};

// The editing keys; Shift gives the plain code.
enum class editing_key : std::uint8_t {
    up,
    down,
    right,
    left,
    home,
    end,
    insert,
    del,
    page_up,
    page_down
};
struct editing_key_scans {
    std::uint8_t plain, ctrl, alt;
};
constexpr std::array<editing_key_scans, 10> editing_key_scan = {{
    {0x48, 0x8D, 0x98}, // up
    {0x50, 0x91, 0xA0}, // down
    {0x4D, 0x74, 0x9D}, // right
    {0x4B, 0x73, 0x9B}, // left
    {0x47, 0x77, 0x97}, // home
    {0x4F, 0x75, 0x9F}, // end
    {0x52, 0x92, 0xA2}, // insert
    {0x53, 0x93, 0xA3}, // delete
    {0x49, 0x84, 0x99}, // page up
    {0x51, 0x76, 0xA1}, // page down
}};
constexpr editing_key_scans scans_of(editing_key k) {
    return editing_key_scan[static_cast<std::size_t>(k)];
}

// Keys whose extended forms are not in the tables above.
namespace pc_scan {
inline constexpr std::uint8_t shift_tab = 0x0F;
inline constexpr std::uint8_t ctrl_tab = 0x94;
inline constexpr std::uint8_t alt_tab = 0xA5;
inline constexpr std::uint8_t alt_enter = 0x1C;
inline constexpr std::uint8_t alt_backspace = 0x0E;
} // namespace pc_scan

// The Alt scan code of an ASCII typing key (letters either case, digits,
// punctuation of the US layout, Enter 13, Tab 9, BackSpace 8 or 127), if
// the PC has one.
std::optional<std::uint8_t> alt_scan_code(int c);

} // namespace mk
