// The menu actions until the copy region, capture, paste, keyboard marking
// and the key map editor and files are built: each entry still answers the
// user. The entries that ask for a file name show their prompt ("Import
// Filename", "Capture filename", "Save Keymap", "Load Keymap", "Export
// Filename"; no file is opened or created), then each entry says in a
// message box, titled with its name, that it is "Not available yet".
// Help is the viewer given at construction (none: nothing to show).
#pragma once

#include <functional>
#include <string_view>

#include "ui/menu_actions.hpp"

namespace mk {

class dialogs;

class pending_menu_actions final : public menu_actions {
  public:
    static constexpr const char* not_yet = "Not available yet";

    pending_menu_actions(dialogs& dialogs, std::function<void()> help);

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
    // The file prompt as open_load_file / open_save_file shows it, without
    // opening anything.
    void prompt(std::string_view title, std::string_view file_prompt);
    void tell(std::string_view entry);

    dialogs& dialogs_;
    std::function<void()> help_;
};

} // namespace mk
