// The machine's screen and input as one piece: the text screen and the
// console over it, the display state a front-end presents, the input queue
// the front-end fills, the pump that keeps them live, key input over the
// pump, and the pixel screen's drawing (graphics library, BIOS teletype).
// Every member is built in the member-initialiser list from the references
// given; nothing is set afterwards.
//
// The pump takes the front-end either as one that is there from the start
// (rigs, benches) or as the owner's slot that holds it once it is opened
// (the server opens the link first and the front-end after it).
#pragma once

#include <memory>

#include "platform/display_state.hpp"
#include "platform/frontend/frontend.hpp"
#include "platform/frontend/input_events.hpp"
#include "platform/graphics/bios_teletype.hpp"
#include "platform/graphics/cp437_glyphs.hpp"
#include "platform/graphics/graphics_library.hpp"
#include "platform/live_pump.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/text_screen.hpp"
#include "platform/winkit/key_input.hpp"

namespace mk {

class clock_source;
class stop_source;

struct screen_assembly {
    screen_assembly(const clock_source& clock, stop_source& stop, frontend& front)
        : clock(clock), pump(display, input, clock, stop, front), keys(pump, input, clock) {}
    screen_assembly(const clock_source& clock, stop_source& stop,
                    const std::unique_ptr<frontend>& front)
        : clock(clock), pump(display, input, clock, stop, front), keys(pump, input, clock) {}
    screen_assembly(const screen_assembly&) = delete;
    screen_assembly& operator=(const screen_assembly&) = delete;

    const clock_source& clock;
    input_queue input;
    text_screen screen;
    console con{screen};
    display_state display{con};
    live_pump pump;
    key_input keys;
    cp437_glyphs glyphs = cp437_glyphs::load();
    graphics_library graphics{display, glyphs};
    bios_teletype teletype{display, glyphs};
};

} // namespace mk
