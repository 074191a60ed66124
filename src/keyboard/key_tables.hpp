// The keyboard's key table: the 25 mappable keys, the character code or scan
// code each delivers in each shift state, and the reverse tables that turn an
// arriving code into (state, key number) for a look-up in the key map.
#pragma once

#include <array>
#include <cstdint>

namespace mk {

inline constexpr int key_count = 25;
inline constexpr int key_states = 3; // 0 normal, 1 Shift, 2 Ctrl
inline constexpr std::uint8_t no_code = 0xFF;

// Key names in key-number order, closed by a null entry (the editor's list).
inline constexpr std::array<const char*, key_count + 1> keystrs = {
    "F1",         "F2",         "F3",          "F4",  "F5",     "F6",        "F7",
    "F8",         "F9",         "F10",         "F11", "F12",    "Break",     "Insert",
    "Home",       "Page Up",    "Page Down",   "End", "Delete", "BackSpace", "Up Arrow",
    "Down Arrow", "Left Arrow", "Right Arrow", "Tab", nullptr};

// [key number][state]: the character code the key delivers, or no_code.
inline constexpr std::uint8_t ascii_code_matrix[key_count][key_states] = {
    {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF}, {0x08, 0x00, 0x7F}, // BackSpace (Shift+BackSpace never arrives as 0)
    {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF}, {0x09, 0xFF, 0xFF}, // Tab
};

// [key number][state]: the scan code of the extended key, or no_code.
inline constexpr std::uint8_t scan_code_matrix[key_count][key_states] = {
    {0x3B, 0x54, 0x5E}, // F1
    {0x3C, 0x55, 0x5F}, // F2
    {0x3D, 0x56, 0x60}, // F3
    {0x3E, 0x57, 0x61}, // F4
    {0x3F, 0x58, 0x62}, // F5
    {0x40, 0x59, 0x63}, // F6
    {0x41, 0x5A, 0x64}, // F7
    {0x42, 0x5B, 0x65}, // F8
    {0x43, 0x5C, 0x66}, // F9
    {0x44, 0x5D, 0x67}, // F10
    {0x85, 0x87, 0x89}, // F11
    {0x86, 0x88, 0x8A}, // F12
    {0xFF, 0xFF, 0xFF}, // Break: never delivered
    {0x52, 0xFF, 0x92}, // Insert
    {0x47, 0xFF, 0x77}, // Home
    {0x49, 0xFF, 0x84}, // Page Up
    {0x51, 0xFF, 0x76}, // Page Down
    {0x4F, 0xFF, 0x75}, // End
    {0x53, 0xFF, 0x93}, // Delete
    {0xFF, 0xFF, 0xFF}, // BackSpace: a character key
    {0x48, 0xFF, 0x8D}, // Up Arrow
    {0x50, 0xFF, 0x91}, // Down Arrow
    {0x4B, 0xFF, 0x73}, // Left Arrow
    {0x4D, 0xFF, 0x74}, // Right Arrow
    {0xFF, 0x0F, 0x94}, // Tab: Shift+Tab and Ctrl+Tab are extended
};

// Where an arriving code sits in the key map; ident no_code: no mappable key.
struct key_info_type {
    std::uint8_t state = 0;
    std::uint8_t ident = no_code;
    bool operator==(const key_info_type&) const = default;
};

// The reverse tables, built from the constant matrices only (the key map is
// consulted at each key press, so later edits take effect at once).
class key_translation {
  public:
    // Builds the tables, so a fresh object is ready to use.
    key_translation();

    // (Re)builds ascii_code_to_keycode and scan_code_to_keycode.
    void init_keyboard_tables();

    key_info_type ascii_key(std::uint8_t code) const { return ascii_code_to_keycode_[code]; }
    key_info_type scan_key(std::uint8_t scan) const { return scan_code_to_keycode_[scan]; }

  private:
    std::array<key_info_type, 256> ascii_code_to_keycode_{};
    std::array<key_info_type, 256> scan_code_to_keycode_{};
};

} // namespace mk
