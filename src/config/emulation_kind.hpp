// The terminal emulations the Dragon's console can have, and the one place
// their numbers are written: the settings record's `emulation` field and the
// parameter of request 22 hold 0 for none, 1 for DEC VT100 and 2 for Dragon
// OS9/GO51. Everything inside the program speaks of an `emulation_kind`; the
// numbers are turned into one where they come in and back where they are
// stored. A number outside the three is no emulation at all: the record keeps
// it as it came (terminal output then shows nothing), and the settings file's
// reader mends it to none.
#pragma once

#include <cstdint>
#include <optional>

namespace mk {

enum class emulation_kind : std::int16_t {
    none = 0,  // text straight to the console
    vt100 = 1, // DEC VT100 control sequences
    go51 = 2,  // the Dragon's own OS9/GO51 screen codes, on an 80 by 24 terminal
};

// The emulation a stored or requested number names; nothing for any other.
constexpr std::optional<emulation_kind> emulation_kind_of(int code) {
    switch (code) {
    case static_cast<int>(emulation_kind::none):
        return emulation_kind::none;
    case static_cast<int>(emulation_kind::vt100):
        return emulation_kind::vt100;
    case static_cast<int>(emulation_kind::go51):
        return emulation_kind::go51;
    default:
        return std::nullopt;
    }
}

// The number the settings record and request 22 use for an emulation.
constexpr std::int16_t emulation_code(emulation_kind kind) {
    return static_cast<std::int16_t>(kind);
}

} // namespace mk
