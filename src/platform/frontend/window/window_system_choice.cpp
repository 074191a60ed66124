/*
 * Works out from the environment which video drivers to try, and words the error for when none
 * opens a window. choose_window_system() gathers the drivers and a readable list of displays
 * together, and no_window_system_text() later tells the cases apart by which of the two is empty.
 */
#include "platform/frontend/window/window_system_choice.hpp"

namespace mk {

namespace {

// An unset variable and an empty one give the same result, so callers test only for empty.
std::string value_of(const environment_lookup& env, const char* name) {
    const std::optional<std::string> v = env(name);
    return v ? *v : std::string();
}

} // namespace

window_system_choice choose_window_system(const environment_lookup& env) {
    window_system_choice c;
    if (!value_of(env, "SDL_VIDEODRIVER").empty()) {
        c.sdl_chooses = true;
        return c;
    }
    // Joins entries with a comma: "DISPLAY=:0, WAYLAND_DISPLAY=wayland-0".
    const auto note = [&c](const std::string& text) {
        c.displays += (c.displays.empty() ? "" : ", ") + text;
    };
    const std::string x_display = value_of(env, "DISPLAY");
    if (!x_display.empty()) {
        c.drivers.emplace_back("x11");
        note("DISPLAY=" + x_display);
    }
    const std::string wayland_display = value_of(env, "WAYLAND_DISPLAY");
    if (!wayland_display.empty()) {
        if (wayland_display.front() == '/' || !value_of(env, "XDG_RUNTIME_DIR").empty()) {
            c.drivers.emplace_back("wayland");
            note("WAYLAND_DISPLAY=" + wayland_display);
        } else {
            // Noted without adding a driver, so the error line can still say why Wayland was not
            // tried.
            note("WAYLAND_DISPLAY=" + wayland_display + " without XDG_RUNTIME_DIR");
        }
    }
    return c;
}

std::string no_window_system_text(const window_system_choice& choice) {
    if (choice.drivers.empty() && choice.displays.empty())
        return "no desktop display (DISPLAY and WAYLAND_DISPLAY are not set)";
    if (choice.drivers.empty()) return "no desktop display (" + choice.displays + ")";
    return "the desktop's display cannot be reached (" + choice.displays + ")";
}

} // namespace mk
