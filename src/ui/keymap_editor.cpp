/*
 * Lets the user pick a key from a list and type new codes for it, four for each shift state,
 * written straight into the keymap the caller passed in. Choosing a key shows its codes in the
 * information window; choosing the same key again starts the entry. Leaving the list without a
 * choice ends the editor, and codes entered by then stay changed.
 */
#include "ui/keymap_editor.hpp"

#include <cstdio>
#include <cstdlib>

#include "keyboard/key_tables.hpp"
#include "platform/winkit/key_input.hpp"
#include "platform/winkit/line_input.hpp"
#include "platform/winkit/pick_list.hpp"
#include "platform/winkit/window_kit.hpp"
#include "ui/dialogs.hpp"

namespace mk {

namespace {

constexpr int black = 0, blue = 1, red = 4, light_grey = 7, white = 15;
// The information window; its row 1 is screen row 14.
constexpr int info_top = 13, info_left = 40, info_bottom = 17, info_right = 77;
// Added to info_left this gives screen column 56, where the entry fields of define_keymap start;
// the two must move together.
constexpr int codes_col = 16;

void show_codes(text_window& info, const keymap_type& map, int key) {
    for (int state = 0; state < key_states; ++state) {
        const auto& s = map.keys[state][key];
        // Four numbers of three characters and three blanks take 15 characters, plus the closing
        // NUL.
        char line[24];
        std::snprintf(line, sizeof line, "%3d %3d %3d %3d", s[0], s[1], s[2], s[3]);
        info.put(state + 1, codes_col, line);
    }
}

void set_editor_style(window_kit& kit) {
    kit.setborder(border_style::double_line);
    kit.bordercolor(white, blue);
    kit.titlecolor(red, light_grey);
}

} // namespace

keymap_editor::keymap_editor(keymap_type& keymap, window_kit& kit, key_input& keys,
                             line_input& line, const mouse_state& mouse_cells, dialogs& dialogs)
    : keymap_(keymap), kit_(kit), keys_(keys), line_(line), mouse_cells_(mouse_cells),
      dialogs_(dialogs) {}

// Text that does not start with a number, such as an empty entry, keeps the old code. Otherwise
// the low eight bits are kept: "300" gives 44 and "-1" gives 255.
std::uint8_t keymap_editor::entry_value(const std::string& text, std::uint8_t old) {
    const char* start = text.c_str();
    char* end = nullptr;
    const long v = std::strtol(start, &end, 10);
    if (end == start) return old;
    return static_cast<std::uint8_t>(static_cast<unsigned long>(v) & 0xFF);
}

void keymap_editor::define_keymap() {
    set_editor_style(kit_);
    window_handle info =
        kit_.wframe(info_top, info_left, info_bottom, info_right, black, light_grey);
    kit_.wtitle(*info, text_window::title_row::top, text_window::title_place::centre,
                " Key Definitions ");
    info->put(1, 2, "Normal Codes:");
    info->put(2, 2, "SHIFT  Codes:");
    info->put(3, 2, "CTRL   Codes:");
    const colour_pair echo{black, light_grey};

    pick_list_desc plmenu;
    plmenu.area = {10, 20, 22, 35};
    plmenu.text = {black, light_grey};
    plmenu.style = border_style::double_horizontal;
    plmenu.border = {red, light_grey};
    plmenu.title = " Define KeyMap ";
    plmenu.title_colours = {blue, light_grey};
    plmenu.bar = {white, blue};
    for (int k = 0; k < key_count; ++k)
        plmenu.entries.emplace_back(keystrs[static_cast<std::size_t>(k)]);
    plmenu.start = list_position_;
    pick_list list(kit_.text_console(), keys_, mouse_cells_);
    list.make_pick_list(plmenu);

    int current = 0;
    // No key has index -1, so the first pass only shows codes and never starts an entry.
    int previous = -1;
    while (true) {
        show_codes(*info, keymap_, current);
        if (current == previous) {
            kit_.wtitle(*info, text_window::title_row::top, text_window::title_place::centre,
                        " ?? Enter New Keymap ?? ");
            for (int state = 0; state < key_states; ++state)
                for (int slot = 0; slot < 4; ++slot) {
                    std::uint8_t& code = keymap_.keys[state][current][slot];
                    // read_line takes screen cells, and each code is 4 columns apart, so the field
                    // lies over the number shown: slot 2 of state 2 is at column 64, row 16.
                    code = entry_value(line_.read_line(56 + 4 * slot, 14 + state, 3, echo), code);
                }
            dialogs_.message_box("Define KeyMap", "Key Definition Complete");
            // The message box has colours of its own, so the editor's are set again before the
            // title is redrawn.
            set_editor_style(kit_);
            kit_.wtitle(*info, text_window::title_row::top, text_window::title_place::centre,
                        "    Key Definitions   ");
        }
        previous = current;
        const int chosen = list.get_pick_list();
        // Read before the test for none, so the list reopens at the same place even after leaving
        // without a choice.
        list_position_ = list.selected();
        if (chosen == pick_list::none) break;
        current = chosen;
    }
    list.close();
    window_kit::wpop(info);
}

} // namespace mk
