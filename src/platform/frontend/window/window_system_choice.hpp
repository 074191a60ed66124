// Which of SDL's video drivers the window may open on. SDL on its own tries
// every driver it has and, with no desktop reachable, settles on its
// offscreen driver: the program would then run with a window nobody can
// see. So, unless SDL_VIDEODRIVER names drivers (the user's choice, SDL's
// dummy and offscreen drivers included), only a desktop's window system is
// tried, and only where the environment names its display:
//  - "x11" where DISPLAY is set;
//  - "wayland" where WAYLAND_DISPLAY is set and its socket can be found (an
//    absolute path, or XDG_RUNTIME_DIR set: without it libwayland prints a
//    complaint of its own instead of failing quietly).
// X11 comes first, as SDL 2 itself prefers it. Pure: the environment is
// passed in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mk {

struct window_system_choice {
    // SDL_VIDEODRIVER is set: SDL picks from the drivers it names.
    bool sdl_chooses = false;
    // Otherwise the drivers to try, in order; none: no display to open on.
    std::vector<std::string> drivers;
    // The displays tried, for the error line ("DISPLAY=:0", ...).
    std::string displays;
};

using environment_lookup = std::function<std::optional<std::string>(const char* name)>;

window_system_choice choose_window_system(const environment_lookup& env);

// The error line's text when no driver could open a window (after
// "cannot open a window: ").
std::string no_window_system_text(const window_system_choice& choice);

} // namespace mk
