/*
 * Carries out the menu actions by passing them to the objects in p_, which it refers to but does
 * not own. File actions open their file through the prompts and report failure in a message box.
 * Clipboard text comes from the copy region and goes to the keyboard buffer for a paste, or to the
 * desktop after a copy.
 */
#include "ui/program_actions.hpp"

#include "display/capture_file.hpp"
#include "display/copy_region.hpp"
#include "keyboard/keyboard_buffer.hpp"
#include "keyboard/keyboard_marking.hpp"
#include "keyboard/keymap_file.hpp"
#include "platform/frontend/frontend.hpp"
#include "ui/dialogs.hpp"
#include "ui/help_viewer.hpp"
#include "ui/keymap_editor.hpp"

namespace mk {

void program_actions::import_file() {
    file_handle f = p_.prompts.open_load_file("Import Filename", "rb");
    // Noted before release() empties the handle, since the message below depends on it.
    const bool opened = f != nullptr;
    // The keyboard buffer owns the file from here; none ends a running import.
    p_.keys.start_import(f.release());
    if (!opened) p_.prompts.message_box("IO Error", "File Not Found");
}

void program_actions::toggle_capture() {
    p_.capture.toggle_capture();
}

void program_actions::paste_clipboard() {
    std::int16_t size = 0;
    const std::uint8_t* data = p_.region.get_clipboard_data(&size);
    p_.keys.paste_clipboard(data, size);
}

void program_actions::define_keymap() {
    p_.editor.define_keymap();
}

void program_actions::save_keymap() {
    file_handle f = p_.prompts.open_save_file("Save Keymap", "wb");
    // The close counts as part of the save because buffered bytes may only be written then.
    // release() gives up the handle first, so the file is not closed twice.
    const bool saved =
        f != nullptr && save_keymap_file(f.get(), p_.keymap) && std::fclose(f.release()) == 0;
    if (!saved) p_.prompts.message_box("IO Error", "File Create Failed");
}

void program_actions::load_keymap() {
    file_handle f = p_.prompts.open_load_file("Load Keymap", "rb");
    if (f == nullptr) {
        p_.prompts.message_box("IO Error", "File Open Failed");
        return;
    }
    load_keymap_file(f.get(), p_.keymap);
}

void program_actions::main_help() {
    if (p_.help != nullptr) p_.help->main_help();
}

void program_actions::set_keyboard_marking() {
    p_.marking.set_keyboard_marking();
}

void program_actions::copy_selected_region(bool dest_clipboard) {
    p_.region.copy_selected_region(dest_clipboard ? 1 : 0);
    if (!dest_clipboard || p_.desktop == nullptr) return;
    std::int16_t size = 0;
    // With no clipboard data the pointer is null and the desktop is offered nothing.
    if (const std::uint8_t* data = p_.region.get_clipboard_data(&size))
        p_.desktop->copy_to_desktop({data, static_cast<std::size_t>(size)});
}

void program_actions::select_all() {
    p_.region.select_all();
}

} // namespace mk
