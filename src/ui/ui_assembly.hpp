// The local user interface and the Dragon's screen over the machine's
// screen: the window kit, the pointer, line input, the dialogs, the settings
// dialog, the colour list, the help viewer, the Dragon's graphics screen,
// terminal output with its capture log and copy region, the keyboard
// buffer, the keyboard marking, the mouse over the screen, the key map
// editor, the menus' actions, the main menu and the screen saver. Every
// member is built in the member-initialiser list from the references given,
// in the order written here; nothing is set afterwards.
//
// The screen parts come from a screen_assembly (screen_parts::of), or from a
// rig that keeps the screen with a pump of its own.
#pragma once

#include <string>

#include "config/config_file.hpp"
#include "config/config_info.hpp"
#include "display/capture_file.hpp"
#include "display/copy_region.hpp"
#include "display/graphics_screen.hpp"
#include "display/idle_screen_saver.hpp"
#include "display/terminal_output.hpp"
#include "display/text_mode_width.hpp"
#include "keyboard/keyboard_buffer.hpp"
#include "keyboard/keyboard_marking.hpp"
#include "platform/host/drive_table.hpp"
#include "platform/host/host_files.hpp"
#include "platform/screen_assembly.hpp"
#include "platform/winkit/line_input.hpp"
#include "platform/winkit/mouse_pointer.hpp"
#include "platform/winkit/window_kit.hpp"
#include "ui/colour_selection.hpp"
#include "ui/config_saver.hpp"
#include "ui/dialogs.hpp"
#include "ui/help_viewer.hpp"
#include "ui/keymap_editor.hpp"
#include "ui/main_menu.hpp"
#include "ui/mouse_handler.hpp"
#include "ui/program_actions.hpp"
#include "ui/settings_dialog.hpp"

namespace mk {

class clock_source;
class frontend;
class idle_waiter;

struct ui_assembly {
    // What the interface draws on and reads from.
    struct screen_parts {
        text_screen& screen;
        console& con;
        display_state& display;
        input_queue& input;
        key_input& keys;
        graphics_library& graphics;
        bios_teletype& teletype;
        // The screen saver's steps wait through it.
        idle_waiter& idle;
        const clock_source& clock;
        static screen_parts of(screen_assembly& s) {
            return {s.screen,   s.con,      s.display, s.input, s.keys,
                    s.graphics, s.teletype, s.pump,    s.clock};
        }
    };
    // The settings, their file and the host's files and drives.
    struct host_parts {
        config_info_type& config;
        config_file& file;
        host_files& files;
        drive_table& drives;
        // Where a relative name typed into a file prompt is; empty: the
        // current directory.
        std::string start_dir;
        // Where a failed open is told besides its message box; none: not told.
        dialogs::notice_line notice;
        // The desktop's clipboard for Copy; none: the program's own only.
        frontend* desktop = nullptr;
    };

    ui_assembly(screen_parts screen, host_parts host);
    ui_assembly(const ui_assembly&) = delete;
    ui_assembly& operator=(const ui_assembly&) = delete;

    window_kit kit;
    mouse_pointer pointer;
    line_input line;
    dialogs prompts;
    config_saver settings_file;
    colour_selection colours;
    settings_dialog settings;
    help_viewer help;
    // The Dragon's screen: graphics, terminal text, capture and marking.
    graphics_screen dragon_graphics;
    capture_file capture;
    text_mode_width width;
    copy_region region;
    terminal_output terminal;
    keyboard_buffer typed_keys;
    keyboard_marking marking;
    mouse_handler screen_mouse;
    keymap_editor keymap_dialog;
    program_actions actions;
    main_menu menu;
    idle_screen_saver screen_saver;
};

} // namespace mk
