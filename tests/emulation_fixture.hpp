// A console with terminal output over it, set to one emulation with the
// default colours (15 on 0), fed byte strings as the Dragon sends them.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_info.hpp"
#include "display/terminal_output.hpp"
#include "platform/screen/console.hpp"
#include "screen_rows.hpp"

namespace mk::test {

struct emulation_fixture {
    text_screen screen;
    console con{screen};
    config_info_type config;
    terminal_output out{con, terminal_settings::of(config)};

    // filled: every row starts with letters of its own (see fill_rows).
    emulation_fixture(std::uint8_t emulation, bool filled) {
        config.fore_colour = 15;
        config.back_colour = 0;
        out.select_video_emulation(emulation);
        if (filled) fill_rows(screen);
    }
    void feed(const std::string& s) {
        for (char c : s)
            out.output_text(static_cast<std::uint8_t>(c));
    }
};

} // namespace mk::test
