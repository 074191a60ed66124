// What the key handler needs of the menus, help, marking and graphics:
// Alt-F10 opens the main menu, Alt-F1 the help the menu's Help field shows,
// and while the keyboard marking is on its keys go there. The Dragon's
// graphics screen holds the two keys only while its Dragon is there; once
// it has gone they work again, giving the text screen back first.
#pragma once

#include <cstdint>

#include "keyboard/keypress_handler.hpp"

namespace mk {

class dragon_presence;
class graphics_screen;
class keyboard_marking;
class main_menu;
class menu_actions;

class local_keys final : public keyboard_hooks {
  public:
    local_keys(graphics_screen& graphics, const dragon_presence& presence, main_menu& menu,
               menu_actions& actions, keyboard_marking& marking)
        : graphics_(graphics), presence_(presence), menu_(menu), actions_(actions),
          marking_(marking) {}

    int activate_main_menu() override;
    void main_help() override;
    bool marking() const override;
    void process_mark_key(std::uint8_t keypress) override;
    bool graphics_selected() const override;

  private:
    graphics_screen& graphics_;
    const dragon_presence& presence_;
    main_menu& menu_;
    menu_actions& actions_;
    keyboard_marking& marking_;
};

} // namespace mk
