// What terminal output reads and stores of the settings record: the
// emulation in force and the two text colours. References into the record,
// so the Dragon's requests 22 and 29 change the record itself and every
// reader sees the values as they are now.
#pragma once

#include <cstdint>
#include <optional>

#include "config/config_info.hpp"
#include "config/emulation_kind.hpp"
#include "config/text_colours.hpp"

namespace mk {

struct terminal_settings {
    std::int16_t& emulation;
    std::int16_t& fore_colour;
    std::int16_t& back_colour;

    static terminal_settings of(config_info_type& config) {
        return {config.emulation, config.fore_colour, config.back_colour};
    }
    // The emulation the stored number names; nothing for a number outside
    // the three.
    std::optional<emulation_kind> emulation_in_force() const {
        return emulation_kind_of(emulation);
    }
    // The colours alone, read-only, for the emulations.
    text_colours colours() const { return {fore_colour, back_colour}; }
};

} // namespace mk
