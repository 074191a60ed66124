// The two configured text colours, as the emulations see them: references
// into the settings record, so a colour is read afresh each time it is
// applied and a change made elsewhere (request 29, the colour menu) shows at
// the next use.
#pragma once

#include <cstdint>

#include "config/config_info.hpp"

namespace mk {

struct text_colours {
    const std::int16_t& fore_colour;
    const std::int16_t& back_colour;

    static text_colours of(const config_info_type& config) {
        return {config.fore_colour, config.back_colour};
    }
    // Not from a temporary record: the view would outlive it.
    static text_colours of(const config_info_type&&) = delete;
};

} // namespace mk
