/*
 * Hands the key handler's requests on to the menu, help and marking objects. The menu and help
 * calls first return to the text screen, and graphics_selected() holds only while graphics is
 * shown and its presence has not gone.
 */
#include "ui/local_keys.hpp"

#include "core/dragon_presence.hpp"
#include "display/graphics_screen.hpp"
#include "keyboard/keyboard_marking.hpp"
#include "ui/main_menu.hpp"
#include "ui/menu_actions.hpp"

namespace mk {

int local_keys::activate_main_menu() {
    graphics_.return_to_text();
    return menu_.activate_main_menu();
}

void local_keys::main_help() {
    graphics_.return_to_text();
    actions_.main_help();
}

bool local_keys::marking() const {
    return marking_.marking();
}

void local_keys::process_mark_key(std::uint8_t keypress) {
    marking_.process_mark_key(keypress);
}

bool local_keys::graphics_selected() const {
    return graphics_.shown() && !presence_.gone();
}

} // namespace mk
