// Which of SDL's video drivers the desktop window opens on, by the
// environment: a desktop's window system where the environment names its
// display, SDL's own choice (offscreen and dummy included) only where
// SDL_VIDEODRIVER names drivers, and the error line when there is none.
#include <gtest/gtest.h>

#include <map>

#include "platform/frontend/window/window_system_choice.hpp"

namespace mk {
namespace {

// One row of the table: an environment and the result expected for it. A null error skips the
// message check for that row; it does not mean that an empty message is expected.
struct choice_case {
    const char* name;
    // A name missing from the map is an unset variable, a name mapped to "" one that is set but
    // empty; the lookup in the test keeps the two apart.
    std::map<std::string, std::string> env;
    bool sdl_chooses;
    // Compared as a whole vector, so the order counts: wayland before x11 would fail the row that
    // sets both displays.
    std::vector<std::string> drivers;
    const char* error; // no_window_system_text, where nothing can be opened
};

TEST(window_system_choice, by_the_environment) {
    const choice_case cases[] = {
        {"nothing set: no driver, SDL's offscreen fallback not taken",
         {},
         false,
         {},
         "no desktop display (DISPLAY and WAYLAND_DISPLAY are not set)"},
        {"set but empty counts as not set",
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
         false,
         {},
         "no desktop display (DISPLAY and WAYLAND_DISPLAY are not set)"},
        {"an X display", {{"DISPLAY", ":0"}}, false, {"x11"}, nullptr},
        {"a Wayland display",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/run/u"}},
         false,
         {"wayland"},
         nullptr},
        {"a Wayland socket by its path",
         {{"WAYLAND_DISPLAY", "/run/u/wayland-1"}},
         false,
         {"wayland"},
         nullptr},
        {"both: X11 first, as SDL 2 prefers",
         {{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/run/u"}},
         false,
         {"x11", "wayland"},
         nullptr},
        {"Wayland without its runtime directory is not tried",
         {{"WAYLAND_DISPLAY", "wayland-0"}},
         false,
         {},
         "no desktop display (WAYLAND_DISPLAY=wayland-0 without XDG_RUNTIME_DIR)"},
        {"SDL_VIDEODRIVER named: SDL's choice",
         {{"SDL_VIDEODRIVER", "offscreen"}},
         true,
         {},
         nullptr},
        {"SDL_VIDEODRIVER over DISPLAY",
         {{"SDL_VIDEODRIVER", "dummy"}, {"DISPLAY", ":0"}},
         true,
         {},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The environment goes in as a lookup function, so each row is answered from its own map
        // and not from the variables of the machine that runs the tests.
        const auto choice =
            choose_window_system([&](const char* name) -> std::optional<std::string> {
                const auto it = c.env.find(name);
                if (it == c.env.end()) return std::nullopt;
                return it->second;
            });
        EXPECT_EQ(choice.sdl_chooses, c.sdl_chooses);
        EXPECT_EQ(choice.drivers, c.drivers);
        if (c.error != nullptr) {
            EXPECT_EQ(no_window_system_text(choice), c.error);
        }
    }
}

TEST(window_system_choice, an_unreachable_display_is_named_in_the_error) {
    // DISPLAY alone gives a driver to try, as in the table's X display row, so this is the text
    // for a choice whose drivers list is not empty. The function gets nothing but the choice, so
    // the value :9999 has to travel inside it.
    const auto choice = choose_window_system([](const char* name) -> std::optional<std::string> {
        // name is a C string; without the std::string, == would compare addresses and not
        // characters.
        if (std::string(name) == "DISPLAY") return ":9999";
        return std::nullopt;
    });
    EXPECT_EQ(no_window_system_text(choice),
              "the desktop's display cannot be reached (DISPLAY=:9999)");
}

} // namespace
} // namespace mk
