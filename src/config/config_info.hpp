// The system's settings: one record, loaded at start-up from "mikorda3.cfg"
// and shared by reference with every module. Its file image is the 633-byte
// layout that config_record.hpp encodes and decodes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace mk {

// keys[state][key][slot]: state 0 normal, 1 Shift, 2 Ctrl; 25 keys; up to
// four bytes sent per key (a first byte of 0 means not mapped).
struct keymap_type {
    static constexpr int states = 3;
    static constexpr int key_count = 25;
    static constexpr int slots = 4;
    static constexpr std::size_t size_bytes = states * key_count * slots; // 300
    std::uint8_t keys[states][key_count][slots] = {};
};

struct config_info_type {
    static constexpr std::size_t user_dir_size = 200;
    using user_dir_field = std::array<char, user_dir_size>;

    std::int16_t emulation = 0;
    std::uint32_t reserved_1 = 0;
    std::uint32_t reserved_2 = 0;
    std::array<std::uint8_t, 50> reserved_3{};
    std::int16_t base_addr = 0;
    std::int16_t hard_drives = 0;
    std::int16_t sector_size = 0;
    keymap_type keymap{};
    // NUL-terminated; the bytes behind the terminator are kept as they are.
    user_dir_field user_dir{};
    std::int16_t fore_colour = 0;
    std::int16_t back_colour = 0;
    std::uint8_t screen_saver = 0;
    std::uint8_t irq = 0;
    std::uint8_t dma = 0;
    std::array<std::uint8_t, 60> reserved_4{};

    // user_dir up to its terminator.
    std::string user_dir_text() const;
    // Replaces user_dir's text (truncated to fit with its terminator); the
    // bytes behind the new terminator keep their values.
    void set_user_dir(const std::string& text);
    // The built-in defaults of a missing configuration file.
    void load_defaults();
};

// A user_dir field's text, up to its terminator.
std::string user_dir_text(const config_info_type::user_dir_field& user_dir);

} // namespace mk
