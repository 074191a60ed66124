// A 32-byte directory entry: a name of 1 to 29 characters whose last byte has
// bit 7 set, and the LSN of the entry's file descriptor. A first name byte of
// 0 marks a free (deleted) entry. Names match without regard to case, as
// OS-9 matches them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rbf/layout.hpp"

namespace mk::rbf {

struct dir_entry {
    std::array<std::uint8_t, max_name_length> raw_name{};
    std::uint32_t fd_lsn = 0;

    bool is_free() const { return raw_name[0] == 0; }
    // The name, or nothing when it has no end mark within 29 bytes or holds
    // a NUL before it.
    std::optional<std::string> name() const;

    static dir_entry decode(std::span<const std::uint8_t> bytes); // entry_size bytes
    void encode(std::span<std::uint8_t> out) const;               // entry_size bytes
    static dir_entry make(std::string_view name, std::uint32_t fd_lsn);
};

// Whether name can be stored on an OS-9 disk: 1 to 29 characters, each a
// letter, a digit, '.', '_', '$' or '-', and not "." or "..". why gets the
// reason otherwise.
bool valid_name(std::string_view name, std::string* why);
bool names_match(std::string_view a, std::string_view b);
// The entry marked free (the first byte of its name 0), as a removal leaves it.
dir_entry free_mark(const dir_entry& e);
// A name read from an image as it may be shown on a terminal: each control
// character (which a hostile image can hold) becomes '?'.
std::string shown_name(std::string_view name);

} // namespace mk::rbf
