// The front-ends --ui can name, one row each: the kind, the name, the usage
// the help shows, and how it opens (the display, or one line saying why not).
// The command line checks --ui against the names and lists the usages in its
// help; the server opens the row of the kind it chose.
//
//   terminal   ncursesw on the terminal the program runs in
//   window     a desktop window through SDL2
//   headless   no display (services only; tests)
//
// The table opens every front-end, so it is built apart from the platform
// library, which stays free of SDL2: whatever uses it links
// mikorda_frontends.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/frontend/frontend.hpp"
#include "platform/frontend/terminal/graphics_choice.hpp"

namespace mk {

enum class frontend_kind { terminal, window, headless };

// What the command line says about the front-end to open.
struct frontend_options {
    graphics_mode graphics = graphics_mode::auto_detect; // pictures in the terminal
};

struct frontend_choice {
    frontend_kind kind;
    std::string_view name;
    std::string_view usage;
    // The opened front-end, or null with why set to one line.
    std::unique_ptr<frontend> (*open)(const frontend_options& options, std::string& why);
};

// Every front-end, in the order the help lists them.
std::span<const frontend_choice> frontend_choices();
// The row named name, or null.
const frontend_choice* find_frontend(std::string_view name);
// The row of kind (every kind has one).
const frontend_choice& frontend_of(frontend_kind kind);
// The usages as one list, last_separator before the last.
std::string frontend_usages(std::string_view last_separator);

} // namespace mk
