// The main menu that Alt-F10 opens (activate_main_menu): a bar across the
// top of the screen with File, Edit, Config, Help and Quit, the pull-downs
// under File, Edit and Config, and from Config the Keyboard Map and
// Colours pull-downs. The bar is left only by choosing a field; whatever a
// pull-down returns, the bar closes with it and the terminal's cursor goes
// back where it was. The result is the action code (core/action_codes.hpp):
//
//   bar     F File -> the File menu's code     E Edit -> the Edit menu's code
//           C Config -> 0   H Help -> main_help, 0   Q Quit -> 6
//   File    I " Import Text " -> import_file, 0   E " Export Text " -> 5
//           C " Capture     " -> toggle_capture, 0
//   Edit    C " Copy       " -> 2   P " Paste      " -> paste_clipboard, 0
//           S " Select All " -> 3   M " Mark       " -> 1
//   Config  S " Settings     " -> the settings dialog
//           K " Keyboard Map " -> K " Define Keymap   ", S " Save Keymap     ",
//                                 L " Load Keymap     "
//           C " Colours      " -> F " Foreground Colour ", B " Background Colour ",
//                                 each through the colour list into the record
//           D " Save Config  " -> config_saver
//
// Esc, the right button and the Left and Right arrows leave a pull-down
// without a choice (code 0). Positions, colours and texts are in the
// descriptors of main_menu.cpp. Each action runs while its menus are still
// on the screen; a nested pull-down opens over the Config menu.
#pragma once

#include "config/config_info.hpp"

namespace mk {

class colour_selection;
class config_saver;
class console;
class key_input;
class menu_actions;
class mouse_pointer;
class settings_dialog;
class window_kit;
struct PMNUTYPE;

class main_menu {
  public:
    main_menu(config_info_type& system_config, window_kit& kit, key_input& keys,
              mouse_pointer& mouse, settings_dialog& settings, colour_selection& colours,
              config_saver& saver, menu_actions& actions);

    int activate_main_menu();
    int file_menu();
    int edit_menu();
    void config_menu();
    void keymap_menu();
    void colours_menu();

    // The main loop's part of the codes: 1 marking, 2 copy, 3 select all,
    // 5 export; any other code does nothing.
    void carry_out_action(int code);

  private:
    // Opens a pull-down, runs its input loop and gives the select key chosen
    // (27 for none) to act, with the menu still shown; act's result is
    // returned once the menu is removed.
    template <class Act> int run_pull_down(const PMNUTYPE& menu, Act act);

    config_info_type& config_;
    window_kit& kit_;
    key_input& keys_;
    mouse_pointer& mouse_;
    settings_dialog& settings_;
    colour_selection& colours_;
    config_saver& saver_;
    menu_actions& actions_;
};

} // namespace mk
