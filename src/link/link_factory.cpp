/*
 * Turns a --link spec into an open link in up to two passes over link_choices(). The first row
 * whose word and argument form both fit does the opening, and its result is final, even a failure.
 */
#include "link/link_factory.hpp"

#include "link/link_choices.hpp"

namespace mk {

link_open_result open_link(const std::string& spec, link_driver_kind default_driver,
                           std::uint16_t base_addr, event_pump& pump, const clock_source& clock) {
    for (const link_choice& c : link_choices()) {
        if (const auto argument = spec_argument_of(spec, c.name, c.argument))
            return c.open({spec, *argument, default_driver, base_addr, pump, clock});
    }
    // A known word written the wrong way: said so, with the way to write it.
    const std::string word(spec_word(spec));
    // Reached only when no row fitted, so a matching word here has the wrong form: "pty:x" if pty
    // stands alone.
    for (const link_choice& c : link_choices()) {
        if (c.name != word) continue;
        if (c.argument == spec_argument::none)
            return {nullptr,
                    word + " takes nothing after it: --link=" + word + " " + std::string(c.summary),
                    {}};
        return {nullptr, word + " needs something after it: --link=" + std::string(c.usage), {}};
    }
    return {nullptr, "unknown link kind '" + word + "' (expected " + link_usages(" or ") + ")", {}};
}

} // namespace mk
