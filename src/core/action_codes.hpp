// The action codes the main menu hands back through process_keypress for the
// main loop to carry out. Any other value, none included, changes nothing.
#pragma once

namespace mk::action_code {

inline constexpr int none = 0;
inline constexpr int start_marking = 1;
inline constexpr int copy = 2;
inline constexpr int select_all = 3;
inline constexpr int export_text = 5;
inline constexpr int quit = 6;

// The codes the loop hands to carry_out_action (quit it handles itself).
constexpr bool carried_out(int code) {
    return code == start_marking || code == copy || code == select_all || code == export_text;
}

} // namespace mk::action_code
