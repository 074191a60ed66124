/*
 * Answers each menu action except help with a message box, after a file name prompt where the
 * action would need a file. The prompt's result is dropped, so whatever is typed has no effect.
 * Help goes to the function given at construction.
 */
#include "ui/pending_menu_actions.hpp"

#include "ui/dialogs.hpp"

namespace mk {

pending_menu_actions::pending_menu_actions(dialogs& dialogs, std::function<void()> help)
    : dialogs_(dialogs), help_(std::move(help)) {}

void pending_menu_actions::prompt(std::string_view title, std::string_view file_prompt) {
    dialogs_.edit_box(title, file_prompt, dialogs::file_name_chars);
}

void pending_menu_actions::tell(std::string_view entry) {
    dialogs_.message_box(entry, not_yet);
}

void pending_menu_actions::import_file() {
    prompt("File Open", "Import Filename");
    tell("Import Text");
}

void pending_menu_actions::toggle_capture() {
    prompt("File Save", "Capture filename");
    tell("Capture");
}

void pending_menu_actions::paste_clipboard() {
    tell("Paste");
}

void pending_menu_actions::define_keymap() {
    tell("Define Keymap");
}

void pending_menu_actions::save_keymap() {
    prompt("File Save", "Save Keymap");
    tell("Save Keymap");
}

void pending_menu_actions::load_keymap() {
    prompt("File Open", "Load Keymap");
    tell("Load Keymap");
}

void pending_menu_actions::main_help() {
    // Calling an empty std::function throws, so the test is what makes a missing help viewer
    // harmless.
    if (help_) help_();
}

void pending_menu_actions::set_keyboard_marking() {
    tell("Mark");
}

void pending_menu_actions::copy_selected_region(bool dest_clipboard) {
    if (dest_clipboard) {
        tell("Copy");
        return;
    }
    // Only the export asks for a file name; the copy has returned above with its message alone.
    prompt("File Save", "Export Filename");
    tell("Export Text");
}

void pending_menu_actions::select_all() {
    tell("Select All");
}

} // namespace mk
