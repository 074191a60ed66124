// The settings dialog's loop, its drawing, and the edit of each item.
#include "ui/settings_dialog.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "config/emulation_kind.hpp"
#include "platform/winkit/key_input.hpp"
#include "platform/winkit/menu_keys.hpp"
#include "platform/winkit/mouse_pointer.hpp"
#include "platform/winkit/pull_down_menu.hpp"
#include "ui/config_saver.hpp"
#include "ui/dialogs.hpp"

namespace mk {
namespace {

constexpr int black = 0, blue = 1, red = 4, light_grey = 7, white = 15;
constexpr colour_pair label_colours{blue, light_grey};
constexpr colour_pair lit_colours{light_grey, blue};
constexpr window_rect dialog_area{5, 10, 16, 60};
// The 25-character labels fill window columns 3 to 27, which leaves one blank column before the
// values at 29.
constexpr int label_col = 3;
constexpr int value_col = 29;

// Indexed by item number, so the order must follow the item constants. The empty text is
// BLANK_LINE, which the selection skips.
constexpr std::array<const char*, settings_dialog::item_count> labels = {
    "IO Port Base Addr [Hex] :",
    "Hard Disks Mounted      :",
    "Hard Disk Sector Size   :",
    "Path to Mi-Korda files  :",
    "Terminal Emulation      :",
    "Screen Saver Setting    :",
    "",
    "    << OK >>    ",
    "  << Cancel >>  "};

// The emulation pull-down's entries 1 to 3, in their order, and the name
// the dialog shows for each.
constexpr std::array<emulation_kind, 3> emulation_choices = {
    emulation_kind::none, emulation_kind::vt100, emulation_kind::go51};

// The names are all 15 characters long. The return after the switch covers a value that is none of
// the listed kinds.
constexpr const char* emulation_name(emulation_kind kind) {
    switch (kind) {
    case emulation_kind::none:
        return "None           ";
    case emulation_kind::vt100:
        return "DEC VT100      ";
    case emulation_kind::go51:
        return "Dragon OS9/GO51";
    }
    return "";
}

constexpr const char* entry_title = "Mi-Korda Config";
constexpr const char* entry_error = "Entry Error";

// The keys must stay consecutive from '1' and in the order of emulation_choices, because
// edit_emulation() turns the key into an index.
constexpr p_menu_list emu_options[] = {
    {'1', "1. None"}, {'2', "2. DEC-VT100"}, {'3', "3. Dragon OS9/GO51"}};
constexpr PMNUTYPE emulation_menu{
    {3, 30, 7, 50},    {black, light_grey},  border_style::double_line,
    {red, light_grey}, "Terminal Emulation", {blue, light_grey},
    {white, blue},     emu_options};

// Window row of an item. Item 0 is on window row 2, which is screen row 7 with the dialog's top at
// 5; on_click() does the reverse sum.
int row_of(int item) {
    return item + 2;
}

} // namespace

settings_dialog::settings_dialog(config_info_type& system_config, window_kit& kit, key_input& keys,
                                 mouse_pointer& mouse, dialogs& dialogs, config_saver& saver)
    : config_(system_config), kit_(kit), keys_(keys), mouse_(mouse), dialogs_(dialogs),
      saver_(saver) {}

// Reads a leading number and ignores what follows it: "12ab" in base 10 gives 12. Without any
// digits there is no value, and the callers then keep the old setting. The text is copied because
// strtol needs a terminating null, which a string_view does not promise.
std::optional<long> settings_dialog::scan_number(std::string_view text, int base) {
    const std::string s(text);
    char* end = nullptr;
    const long value = std::strtol(s.c_str(), &end, base);
    if (end == s.c_str()) return std::nullopt;
    return value;
}

void settings_dialog::set_config_data() {
    kit_.setborder(border_style::double_line);
    kit_.bordercolor(white, blue);
    window_ = kit_.wframe(dialog_area.top, dialog_area.left, dialog_area.bottom, dialog_area.right,
                          blue, light_grey);
    kit_.titlecolor(red, light_grey);
    kit_.wtitle(*window_, text_window::title_row::top, text_window::title_place::centre,
                " Mi-Korda Configuration ");
    item_sel_ = IO_PORTS;
    config_exit_ = false;
    // Makes the first pass of the loop draw the values; later passes draw them only after an edit.
    option_changed_ = true;

    while (!config_exit_) {
        // Drawing all labels in the plain colours removes the previous highlight before the
        // selected one is lit.
        draw_labels();
        if (option_changed_) {
            option_changed_ = false;
            draw_values();
        }
        draw_label(item_sel_, lit_colours);
        const auto key = keys_.readkey();
        // When no key can be delivered the dialog closes, as the loop would otherwise have nothing
        // to wait for.
        if (!key) break;
        switch (*key) {
        case menu_keys::tab:
        case menu_keys::down:
            next_item(1);
            break;
        case menu_keys::shift_tab:
        case menu_keys::up:
            next_item(-1);
            break;
        case menu_keys::esc:
            config_exit_ = true;
            break;
        case menu_keys::enter:
            activate(item_sel_);
            break;
        case key_input::click_left:
        case key_input::click_right:
        case key_input::click_both:
            on_click();
            break;
        default:
            break;
        }
    }

    window_kit::wpop(window_);
}

void settings_dialog::draw_label(int item, colour_pair colours) {
    window_->set_colours(colours);
    window_->put(row_of(item), label_col, labels[static_cast<std::size_t>(item)]);
    // Puts the plain colours back because draw_values() writes with whatever colours the window
    // has.
    window_->set_colours(label_colours);
}

void settings_dialog::draw_labels() {
    for (int item = 0; item < item_count; ++item)
        draw_label(item, label_colours);
}

void settings_dialog::draw_values() {
    const auto value = [this](int item, const std::string& text) {
        // The columns from value_col to the right border: 60 - 10 - 29 = 21. The field is blanked
        // first so that a shorter value leaves no tail of the old one.
        const int width = dialog_area.right - dialog_area.left - value_col;
        window_->put(row_of(item), value_col, std::string(static_cast<std::size_t>(width), ' '));
        window_->put(row_of(item), value_col, text);
    };
    char text[64];
    // The address is kept in a signed 16-bit field, so FF00 is stored as -256. The mask drops the
    // sign extension and shows ff00h again.
    std::snprintf(text, sizeof text, "%xh", static_cast<unsigned>(config_.base_addr & 0xFFFF));
    value(IO_PORTS, text);
    std::snprintf(text, sizeof text, "%-3d", config_.hard_drives);
    value(HARD_DISKS, text);
    std::snprintf(text, sizeof text, "%-4d", config_.sector_size);
    value(HD_SECTORS, text);
    std::string dir = config_.user_dir_text();
    if (dir.size() < 20) dir.resize(20, ' ');
    value(MKD_PATH, dir);
    const std::optional<emulation_kind> emulation = emulation_kind_of(config_.emulation);
    // A stored code that matches no known emulation shows as an empty field.
    value(EMULATION, emulation ? emulation_name(*emulation) : "");
    value(S_SAVER, config_.screen_saver != 0 ? "On " : "Off");
}

void settings_dialog::next_item(int step) {
    // Adding item_count keeps the sum from going negative: up from item 0 gives (0 - 1 + 9) % 9 =
    // 8. One more step in the same direction is enough to pass the single blank line.
    item_sel_ = (item_sel_ + step + item_count) % item_count;
    if (item_sel_ == BLANK_LINE) item_sel_ = (item_sel_ + step + item_count) % item_count;
}

void settings_dialog::on_click() {
    const mouse_position at = mouse_.get_mpos();
    // Accepts screen rows 7 to 15 inside the borders, which are items 0 to 8. A click on row 9
    // gives 9 - 7 = 2, the sector size.
    if (at.col > dialog_area.left && at.col < dialog_area.right && at.row > dialog_area.top + 1 &&
        at.row < dialog_area.bottom) {
        item_sel_ = at.row - (dialog_area.top + 2);
        if (item_sel_ == BLANK_LINE) item_sel_ = OK;
    }
    // This result is dropped so that the test after the delay sees only a new press. The first
    // click therefore selects, and a second one within double_click_ms activates.
    mouse_.get_mpressed(0);
    draw_labels();
    draw_label(item_sel_, lit_colours);
    keys_.delay(double_click_ms);
    if (mouse_.get_mpressed(0) > 0) activate(item_sel_);
}

// Edits go straight into config_, so OK adds only the save, and Cancel closes without saving.
// After an edit the flag has the values redrawn on the next pass.
void settings_dialog::activate(int item) {
    if (item == CANCEL) {
        config_exit_ = true;
    } else if (item == OK) {
        saver_.save_config_data();
        config_exit_ = true;
    } else {
        edit_config_item(item);
        option_changed_ = true;
    }
}

void settings_dialog::edit_config_item(int item) {
    switch (item) {
    case IO_PORTS:
        if (const auto v = scan_number(dialogs_.edit_box(entry_title, "IO Port Base Addr", 4), 16))
            config_.base_addr = static_cast<std::int16_t>(*v);
        break;
    case HARD_DISKS:
        if (const auto v =
                scan_number(dialogs_.edit_box(entry_title, "Hard Disks to Mount", 2), 10))
            config_.hard_drives = static_cast<std::int16_t>(*v);
        // Tested on the stored value, so it also applies when nothing was typed. An entry of 12
        // brings the message and leaves 10.
        if (config_.hard_drives > 10) {
            dialogs_.message_box(entry_error, "Max. Disks is 10");
            config_.hard_drives = 10;
        }
        break;
    case HD_SECTORS:
        if (const auto v =
                scan_number(dialogs_.edit_box(entry_title, "Hard Disk Sector Size", 4), 10))
            config_.sector_size = static_cast<std::int16_t>(*v);
        // Sizes from 1 to 512 are kept. Anything outside, such as 600 or 0, brings a message and
        // becomes 256, not the nearest limit.
        if (config_.sector_size > 512) {
            dialogs_.message_box(entry_error, " HD Sector Size Error (>512)");
            config_.sector_size = 256;
        } else if (config_.sector_size < 1) {
            dialogs_.message_box(entry_error, " HD Sector Size Error (<1)");
            config_.sector_size = 256;
        }
        break;
    case MKD_PATH:
        config_.set_user_dir(dialogs_.edit_box(entry_title, "Path to Files", 50) + "\\");
        break;
    case EMULATION:
        edit_emulation();
        break;
    case S_SAVER: {
        const std::string answer = dialogs_.edit_box(entry_title, "Screen Saver[Y/N]", 1);
        // Only an answer starting with Y or y turns the saver on; an empty or different answer
        // turns it off.
        config_.screen_saver = !answer.empty() && (answer[0] == 'Y' || answer[0] == 'y') ? 1 : 0;
        break;
    }
    default:
        break;
    }
}

void settings_dialog::edit_emulation() {
    pull_down_menu menu(kit_, keys_, mouse_);
    menu.makepmenu(emulation_menu);
    const int key = menu.pmenuinput();
    // Key '2' gives index 1, the VT100 entry. Leaving the menu returns 27, which is below '1', so
    // the setting stays.
    if (key >= '1' && key < '1' + static_cast<int>(emulation_choices.size()))
        config_.emulation = emulation_code(emulation_choices[static_cast<std::size_t>(key - '1')]);
    menu.remove();
}

} // namespace mk
