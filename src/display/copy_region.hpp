// The copy region: a run of screen cells in reading order from a start cell
// to an end position, marked with the mouse or the keyboard, shown
// highlighted, and copied as text to the program's clipboard (for Paste) or
// into a file (Export Text).
//
// Positions are (x, y): 0-based column and row of the whole screen, compared
// by their linear value y * max_x + x, where max_x is the text mode's column
// count; x may be max_x, the position just past a row's last column.
//  - The highlight covers the linear positions from the smaller corner up to,
//    not including, the larger. A highlighted cell's attribute a becomes
//    (NOT a) AND 0x7F; doing it twice gives a back without blink, so the same
//    step puts the highlight on and takes it off (toggling).
//  - mark_copy_region toggles only the cells whose state changes.
//  - The copied text runs from the first corner to the last inclusive (one
//    cell more than the highlight): every row but the last without its
//    trailing blanks (a row blank from its first column gives one blank),
//    the last as it stands, each ending in CR LF, then a NUL that
//    clipboard_size() does not count.
//  - Export writes the text as a binary file and empties the clipboard; a
//    file that cannot be created gives "IO Error" / "Error Creating File"
//    and the text stays in the clipboard.
// Positions outside the screen given by any caller are clamped onto it
// (columns 0 to max_x, rows 0 to the last): no cell outside is read or
// written.
#pragma once

#include <cstdint>
#include <vector>

#include "display/terminal_hooks.hpp"

namespace mk {

class file_prompts;
class mouse_pointer;
class text_mode_width;
class text_screen;

class copy_region final : public copy_region_hook {
  public:
    copy_region(text_screen& screen, const text_mode_width& width, mouse_pointer& mouse,
                file_prompts& prompts);

    void start_copy_region(int x_pos, int y_pos);
    void mark_copy_region(int x_pos, int y_pos);
    void end_copy_region();
    void clear_copy_region() override;
    void fit_to_screen() override;
    // 1: to the clipboard (Copy); 0: to a file the user names (Export Text).
    void copy_selected_region(int dest_clipboard);
    void select_all();
    // The clipboard text and its size (NUL not counted), or null and 0.
    const std::uint8_t* get_clipboard_data(std::int16_t* size) const;
    void release_clipboard() override;

    bool copying_selected() const override { return copying_selected_ != 0; }
    bool copying_active() const override { return copying_active_ != 0; }
    void abandon_marking() override;

  private:
    int max_x() const;
    int clamp_x(int x) const;
    int clamp_y(int y) const;
    void draw_attr_text(int start_x, int y_pos, int end_x);
    void paint_copy_region(int sx, int ex, int sy, int ey);
    // Toggles the linear positions [from, to).
    void toggle(int from, int to);

    text_screen& screen_;
    const text_mode_width& width_;
    mouse_pointer& mouse_;
    file_prompts& prompts_;
    int csx_ = 0, csy_ = 0, cex_ = 0, cey_ = 0;
    int start_pos_ = 0;
    int copying_active_ = 0;
    int copying_selected_ = 0;
    std::vector<std::uint8_t> clip_bfr_; // text and its NUL; empty: no clipboard
    std::int16_t clipsize_ = 0;
};

} // namespace mk
