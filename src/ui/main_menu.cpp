// The menu descriptors and what each choice does.
#include "ui/main_menu.hpp"

#include "core/action_codes.hpp"
#include "platform/screen/console.hpp"
#include "platform/winkit/mouse_pointer.hpp"
#include "platform/winkit/pull_down_menu.hpp"
#include "platform/winkit/top_menu.hpp"
#include "ui/colour_selection.hpp"
#include "ui/config_saver.hpp"
#include "ui/menu_actions.hpp"
#include "ui/settings_dialog.hpp"

namespace mk {
namespace {

constexpr int blue = 1, magenta = 5, light_grey = 7, yellow = 14, white = 15;
constexpr colour_pair menu_text{yellow, blue};
constexpr colour_pair menu_border{light_grey, blue};
constexpr colour_pair menu_bar{yellow, magenta};

// The number beside each letter is the field's column on the bar. The pull-downs for File, Edit
// and Config start at the same columns (2, 15 and 27), so moving a field means moving its
// pull-down too.
constexpr TMNUFLDS mainmenu1[] = {
    {'F', 2, "File"}, {'E', 15, "Edit"}, {'C', 27, "Config"}, {'H', 55, "Help"}, {'Q', 70, "Quit"}};
constexpr t_menu_type mainmenu{{1, 1, 3, 80},
                               menu_text,
                               border_style::single_line,
                               menu_border,
                               " Mi-Korda Main Menu ",
                               {white, blue},
                               menu_bar,
                               1,
                               mainmenu1};

// Fills in what all the pull-downs here share, so a menu gives only its area and entries. The two
// empty braces leave the title and its colours at their defaults.
constexpr PMNUTYPE pull_down(window_rect area, std::span<const p_menu_list> entries) {
    return {area, menu_text, border_style::single_line, menu_border, {}, {}, menu_bar, entries};
}

// The letter of an entry is what the menu's input loop returns, and the switch in the matching
// method tests for it, so the two must change together. The texts within one menu are padded with
// blanks to one length.
constexpr p_menu_list file_entries[] = {
    {'I', " Import Text "}, {'E', " Export Text "}, {'C', " Capture     "}};
constexpr p_menu_list edit_entries[] = {
    {'C', " Copy       "}, {'P', " Paste      "}, {'S', " Select All "}, {'M', " Mark       "}};
constexpr p_menu_list config_entries[] = {{'S', " Settings     "},
                                          {'K', " Keyboard Map "},
                                          {'C', " Colours      "},
                                          {'D', " Save Config  "}};
constexpr p_menu_list keymap_entries[] = {
    {'K', " Define Keymap   "}, {'S', " Save Keymap     "}, {'L', " Load Keymap     "}};
constexpr p_menu_list colour_entries[] = {{'F', " Foreground Colour "},
                                          {'B', " Background Colour "}};

// Each area holds one row per entry and two border rows: 3 to 7 leaves rows 4 to 6 for the three
// File entries. A new entry needs the bottom moved down by one.
constexpr PMNUTYPE filesoptions = pull_down({3, 2, 7, 17}, file_entries);
constexpr PMNUTYPE editoptions = pull_down({3, 15, 8, 30}, edit_entries);
constexpr PMNUTYPE cfgoptions = pull_down({3, 27, 8, 43}, config_entries);
// The nested menus start at column 44, just right of the Config menu's edge at 43. Their tops put
// the first entry level with the Config entry that opens them: top 4 gives row 5 for Keyboard Map,
// top 5 gives row 6 for Colours.
constexpr PMNUTYPE keymapoptions = pull_down({4, 44, 8, 63}, keymap_entries);
constexpr PMNUTYPE colours = pull_down({5, 44, 8, 65}, colour_entries);

} // namespace

main_menu::main_menu(config_info_type& system_config, window_kit& kit, key_input& keys,
                     mouse_pointer& mouse, settings_dialog& settings, colour_selection& colours,
                     config_saver& saver, menu_actions& actions)
    : config_(system_config), kit_(kit), keys_(keys), mouse_(mouse), settings_(settings),
      colours_(colours), saver_(saver), actions_(actions) {}

// The template can stay in this source file because its callers are all here; a caller elsewhere
// would need the definition in the header.
template <class Act> int main_menu::run_pull_down(const PMNUTYPE& menu, Act act) {
    pull_down_menu pull(kit_, keys_, mouse_);
    pull.makepmenu(menu);
    // Nested menus open and close within act, so the windows are removed innermost first. The
    // result is kept in a local to outlast the removal.
    const int result = act(pull.pmenuinput());
    pull.remove();
    return result;
}

int main_menu::activate_main_menu() {
    console& con = kit_.text_console();
    // The cursor is read before the bar is drawn and put back after it is removed, so drawing in
    // between cannot lose the terminal's position.
    const int x = con.wherex();
    const int y = con.wherey();

    top_menu bar(kit_, keys_, mouse_);
    bar.maketmenu(mainmenu);
    // The menus inside (and the dialogs they open) keep it so.
    mouse_.show_for_menu();
    // Stays none for Config and Help, whose work is finished inside the menus. The other codes are
    // returned so that the caller can act with the menus gone: Edit then Copy comes back as 2, the
    // bar closes, and carry_out_action(2) does the copy.
    int code = action_code::none;
    switch (bar.tmenuinput()) {
    case 'F':
        code = file_menu();
        break;
    case 'E':
        code = edit_menu();
        break;
    case 'C':
        config_menu();
        break;
    case 'H':
        actions_.main_help();
        break;
    case 'Q':
        code = action_code::quit;
        break;
    default:
        break;
    }
    bar.remove();
    con.gotoxy(x, y);
    return code;
}

int main_menu::file_menu() {
    // Import and capture run here at once, while export is only reported by its code. Leaving the
    // menu without a choice gives 27, which ends in the default branch.
    return run_pull_down(filesoptions, [this](int key) {
        switch (key) {
        case 'I':
            actions_.import_file();
            return action_code::none;
        case 'E':
            return action_code::export_text;
        case 'C':
            actions_.toggle_capture();
            return action_code::none;
        default:
            return action_code::none;
        }
    });
}

int main_menu::edit_menu() {
    return run_pull_down(editoptions, [this](int key) {
        switch (key) {
        case 'C':
            return action_code::copy;
        case 'P':
            actions_.paste_clipboard();
            return action_code::none;
        case 'S':
            return action_code::select_all;
        case 'M':
            return action_code::start_marking;
        default:
            return action_code::none;
        }
    });
}

void main_menu::config_menu() {
    run_pull_down(cfgoptions, [this](int key) {
        switch (key) {
        case 'S':
            settings_.set_config_data();
            break;
        case 'K':
            keymap_menu();
            break;
        case 'C':
            colours_menu();
            break;
        case 'D':
            saver_.save_config_data();
            break;
        default:
            break;
        }
        // Config choices leave nothing for the main loop; the value is there because run_pull_down
        // passes on an int.
        return action_code::none;
    });
}

void main_menu::keymap_menu() {
    run_pull_down(keymapoptions, [this](int key) {
        switch (key) {
        case 'K':
            actions_.define_keymap();
            break;
        case 'S':
            actions_.save_keymap();
            break;
        case 'L':
            actions_.load_keymap();
            break;
        default:
            break;
        }
        return action_code::none;
    });
}

void main_menu::colours_menu() {
    // Here colours is the menu descriptor above and colours_ the colour list object. A key other
    // than F or B, such as 27, leaves both colours as they were.
    run_pull_down(colours, [this](int key) {
        if (key == 'F')
            config_.fore_colour =
                static_cast<std::int16_t>(colours_.get_colour_selection(config_.fore_colour));
        else if (key == 'B')
            config_.back_colour =
                static_cast<std::int16_t>(colours_.get_colour_selection(config_.back_colour));
        return action_code::none;
    });
}

// Copy and export share one action, told apart by the flag. Quit falls into the default branch, so
// the caller has to test for that code itself.
void main_menu::carry_out_action(int code) {
    switch (code) {
    case action_code::start_marking:
        actions_.set_keyboard_marking();
        break;
    case action_code::copy:
        actions_.copy_selected_region(true);
        break;
    case action_code::select_all:
        actions_.select_all();
        break;
    case action_code::export_text:
        actions_.copy_selected_region(false);
        break;
    default:
        break;
    }
}

} // namespace mk
