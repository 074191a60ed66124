// What the menus reach in the other parts of the program: the entries whose
// action another module carries out inside the menus (import, capture,
// paste, the key map editor and files, help), and the main loop's part of
// the action codes the menus return (marking, copy, select all, export).
#pragma once

namespace mk {

class menu_actions {
  public:
    virtual ~menu_actions() = default;

    // File menu.
    virtual void import_file() = 0;
    virtual void toggle_capture() = 0;
    // Edit menu: the clipboard text handed to the paste.
    virtual void paste_clipboard() = 0;
    // Keyboard Map menu.
    virtual void define_keymap() = 0;
    virtual void save_keymap() = 0;
    virtual void load_keymap() = 0;
    // The bar's Help field (the same viewer as Alt-F1).
    virtual void main_help() = 0;

    // The main loop's actions: code 1, 2 and 5, 3.
    virtual void set_keyboard_marking() = 0;
    // dest_clipboard: true for Copy, false for Export Text.
    virtual void copy_selected_region(bool dest_clipboard) = 0;
    virtual void select_all() = 0;
};

} // namespace mk
