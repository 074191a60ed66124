/*
 * Holds one constant table that ties each kind of front-end to its name, usage text and opening
 * function, and answers lookups by name, by kind or as a whole. The open functions wrap differing
 * ways of construction in one signature, so that a row can hold a plain function pointer.
 */
#include "platform/frontend/frontend_choices.hpp"

#include <cstddef>
#include <iterator>

#include "platform/frontend/headless/headless_frontend.hpp"
#include "platform/frontend/terminal/terminal_frontend.hpp"
#include "platform/frontend/window/window_frontend.hpp"
#include "platform/usage_list.hpp"

namespace mk {

namespace {

std::unique_ptr<frontend> open_terminal(const frontend_options& options, std::string& why) {
    terminal_options t;
    t.graphics = options.graphics;
    return terminal_frontend::open(t, why);
}

std::unique_ptr<frontend> open_window(const frontend_options&, std::string& why) {
    return window_frontend::open(window_options{}, why);
}

// Has no failure to report, so the reason string stays untouched.
std::unique_ptr<frontend> open_headless(const frontend_options&, std::string&) {
    return std::make_unique<headless_frontend>();
}

constexpr frontend_choice choices[] = {
    {frontend_kind::terminal, "terminal", "terminal", open_terminal},
    {frontend_kind::window, "window", "window (a desktop window; Alt+Enter: full screen)",
     open_window},
    {frontend_kind::headless, "headless", "headless", open_headless},
};

// One row per kind, in the kinds' order: frontend_of indexes by kind.
static_assert([] {
    for (std::size_t i = 0; i < std::size(choices); ++i)
        if (static_cast<std::size_t>(choices[i].kind) != i) return false;
    // Catches a row missing at the end, which the loop cannot see. It counts up to headless, so a
    // kind added after that must be named here instead.
    return std::size(choices) == static_cast<std::size_t>(frontend_kind::headless) + 1;
}());

} // namespace

std::span<const frontend_choice> frontend_choices() {
    return choices;
}

// The match is exact, case included; the pointer leads into the static table and stays valid.
const frontend_choice* find_frontend(std::string_view name) {
    for (const frontend_choice& c : choices)
        if (c.name == name) return &c;
    return nullptr;
}

const frontend_choice& frontend_of(frontend_kind kind) {
    return choices[static_cast<std::size_t>(kind)];
}

std::string frontend_usages(std::string_view last_separator) {
    return usage_list(frontend_choices(), last_separator);
}

} // namespace mk
