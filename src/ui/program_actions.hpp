// What the menus' entries and action codes do, over the modules that carry
// them out:
//  - Import Text: "Import Filename" is opened as the keyboard buffer's import
//    source at once; a name that does not open gives "IO Error" / "File Not
//    Found", and an import still running is replaced (its file closed) either
//    way.
//  - Capture: the capture log on or off (display/capture_file.hpp).
//  - Paste: the clipboard text becomes the paste source (the keyboard buffer
//    keeps its own copy until it has all been handed over).
//  - Define Keymap: the key map editor. Save Keymap: the 300 bytes into
//    "Save Keymap" ("IO Error" / "File Create Failed" when it does not open
//    or the write fails). Load Keymap: up to 300 bytes from "Load Keymap" over
//    the start of the map ("IO Error" / "File Open Failed").
//  - Help: the help viewer.
//  - The main loop's action codes: Mark (keyboard marking), Copy and Export
//    Text (the copy region), Select All. A Copy also offers the text to the
//    desktop's clipboard through desktop_copy when one is given.
#pragma once

#include <functional>
#include <span>

#include "config/config_info.hpp"
#include "ui/menu_actions.hpp"

namespace mk {

class capture_file;
class copy_region;
class dialogs;
class frontend;
class help_viewer;
class keyboard_buffer;
class keyboard_marking;
class keymap_editor;

class program_actions final : public menu_actions {
  public:
    struct parts {
        dialogs& prompts;
        keyboard_buffer& keys;
        capture_file& capture;
        copy_region& region;
        keyboard_marking& marking;
        keymap_editor& editor;
        keymap_type& keymap;
        // The help Help shows; none: nothing.
        help_viewer* help = nullptr;
        // Receives the copied text (CP437, CR LF lines) for the desktop; none:
        // the program's own clipboard only.
        frontend* desktop = nullptr;
    };

    explicit program_actions(parts p) : p_(std::move(p)) {}

    void import_file() override;
    void toggle_capture() override;
    void paste_clipboard() override;
    void define_keymap() override;
    void save_keymap() override;
    void load_keymap() override;
    void main_help() override;
    void set_keyboard_marking() override;
    void copy_selected_region(bool dest_clipboard) override;
    void select_all() override;

  private:
    parts p_;
};

} // namespace mk
