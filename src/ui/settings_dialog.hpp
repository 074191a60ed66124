// The settings dialog behind Config -> Settings (set_config_data): six
// settings with their values and the OK and Cancel buttons in a window from
// row 5, column 10 to row 16, column 60 (double line, white on blue, text
// blue on light grey, " Mi-Korda Configuration " red on light grey).
//
// Item n's label is on window row n + 2 from column 3, its value from column
// 29: base_addr "%xh" (its 16 bits), hard_drives "%-3d", sector_size
// "%-4d", user_dir "%-20s" (a value field is blanked up to the border
// before it is written, so a shorter value leaves no tail of a longer one),
// the emulation's name, the screen saver "On "/"Off". The highlighted label
// is light grey on blue.
//
// Keys: Tab or Down to the next item, Shift+Tab or Up to the previous one
// (wrapping; the blank line 6 is passed over), Enter activates, Esc closes.
// A click inside the window highlights the item on its row (the blank line
// highlights OK); a second left click within 200 ms activates the
// highlighted item. Activating an item edits it (edit_box, or the
// emulation's pull-down) and writes the new value into the record at once;
// OK saves the record (config_saver) and closes, Cancel closes. Nothing is
// undone by Esc or Cancel: changed values stay in force for the run.
//
// Entry limits and checks: base 4 hex digits, disks 2 digits (above 10:
// "Max. Disks is 10", then 10), sector size 4 digits (above 512: " HD
// Sector Size Error (>512)", then 256; below 1, which the disks cannot use:
// " HD Sector Size Error (<1)", then 256), path 50 characters stored with a
// backslash added, screen saver Y/y on, anything else off. A number that
// does not parse leaves its setting as it was.
#pragma once

#include <optional>
#include <string_view>

#include "config/config_info.hpp"
#include "platform/winkit/window_kit.hpp"

namespace mk {

class config_saver;
class dialogs;
class key_input;
class mouse_pointer;

class settings_dialog {
  public:
    enum menu_select_type : int {
        IO_PORTS = 0,
        HARD_DISKS = 1,
        HD_SECTORS = 2,
        MKD_PATH = 3,
        EMULATION = 4,
        S_SAVER = 5,
        BLANK_LINE = 6,
        OK = 7,
        CANCEL = 8,
    };
    static constexpr int item_count = 9;
    static constexpr int double_click_ms = 200;

    settings_dialog(config_info_type& system_config, window_kit& kit, key_input& keys,
                    mouse_pointer& mouse, dialogs& dialogs, config_saver& saver);

    void set_config_data();
    void edit_config_item(int item);

    // The number at the start of text in base 10 or 16, as scanf reads it
    // (blanks, a sign, and for base 16 an optional 0x, skipped); none when
    // the text does not start with one.
    static std::optional<long> scan_number(std::string_view text, int base);

  private:
    void draw_labels();
    void draw_values();
    void draw_label(int item, colour_pair colours);
    void next_item(int step);
    void on_click();
    void activate(int item);
    void edit_emulation();

    config_info_type& config_;
    window_kit& kit_;
    key_input& keys_;
    mouse_pointer& mouse_;
    dialogs& dialogs_;
    config_saver& saver_;
    window_handle window_;
    int item_sel_ = IO_PORTS;
    bool config_exit_ = false;
    bool option_changed_ = false;
};

} // namespace mk
