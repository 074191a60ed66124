// The colour list over the window kit's pick list.
#include "ui/colour_selection.hpp"

#include <array>

#include "platform/winkit/pick_list.hpp"

namespace mk {
namespace {

constexpr int black = 0, blue = 1, red = 4, light_grey = 7, white = 15;

// The entries in list order; the colour of entry i is i, but 15 for the last.
constexpr std::array<const char*, 15> text_colours = {
    "Black",       "Blue",       "Green",      "Cyan",          "Red",
    "Magenta",     "Brown",      "Light Gray", "Dark Gray",     "Light Blue",
    "Light Green", "Light Cyan", "Light Red",  "Light Magenta", "White"};
constexpr int white_entry = 14;

} // namespace

colour_selection::colour_selection(console& con, key_input& keys, const mouse_state& mouse)
    : con_(con), keys_(keys), mouse_(mouse) {}

// Colours 14 and 15 share the last entry, so the mapping does not round-trip for 14: confirming
// the highlighted entry turns colour 14 into 15, because colour_of(entry_of(14)) is colour_of(14),
// which is 15.
int colour_selection::entry_of(int colour) {
    if (colour >= 0 && colour < white_entry) return colour;
    if (colour == 14 || colour == white) return white_entry;
    return 0;
}

int colour_selection::colour_of(int entry) {
    return entry == white_entry ? white : entry;
}

// Fills in the description, runs the list and closes it before the result is mapped back. Nothing
// is stored here, so applying the colour is left to the caller.
int colour_selection::get_colour_selection(int current_col) {
    pick_list_desc plmenu;
    plmenu.area = {10, 47, 17, 70};
    plmenu.text = {black, light_grey};
    plmenu.style = border_style::double_horizontal;
    plmenu.border = {red, light_grey};
    plmenu.title = " Available Colours ";
    plmenu.title_colours = {blue, light_grey};
    plmenu.bar = {white, blue};
    plmenu.entry_col = 2;
    plmenu.entries.assign(text_colours.begin(), text_colours.end());
    plmenu.start = entry_of(current_col);

    pick_list list(con_, keys_, mouse_);
    list.make_pick_list(plmenu);
    const int chosen = list.get_pick_list();
    list.close();
    // Leaving returns current_col itself, not the colour of the entry the list opened at, so 14 or
    // a value outside the text colours survives unchanged.
    return chosen == pick_list::none ? current_col : colour_of(chosen);
}

} // namespace mk
