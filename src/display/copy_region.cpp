/*
 * Keeps a start position and a moving end, highlights the cells between them and turns them into
 * text. start_copy_region sets both ends, mark_copy_region moves the end and repaints the
 * difference, and end_copy_region makes the region a selection. Since highlighting is a toggle on
 * the screen's own attributes, each cell must be toggled once on and once off, so the old
 * highlight has to be removed before its corners are overwritten.
 */
#include "display/copy_region.hpp"

#include <algorithm>
#include <cstdio>

#include "display/file_prompts.hpp"
#include "display/text_mode_width.hpp"
#include "platform/screen/text_screen.hpp"
#include "platform/winkit/mouse_pointer.hpp"

namespace mk {

copy_region::copy_region(text_screen& screen, const text_mode_width& width, mouse_pointer& mouse,
                         file_prompts& prompts)
    : screen_(screen), width_(width), mouse_(mouse), prompts_(prompts) {}

int copy_region::max_x() const {
    // The text mode's columns, never more than the screen holds.
    return std::clamp<int>(width_.columns(), 1, screen_.width());
}

int copy_region::clamp_x(int x) const {
    return std::clamp(x, 0, max_x());
}

int copy_region::clamp_y(int y) const {
    return std::clamp(y, 0, screen_.height() - 1);
}

// Toggles columns start_x up to but not including end_x. The row check is needed for an end just
// past the last row's last column: at 80 by 25 that is position 2000, which toggle() turns into
// row 25, column 0.
void copy_region::draw_attr_text(int start_x, int y_pos, int end_x) {
    if (y_pos < 0 || y_pos >= screen_.height()) return;
    end_x = std::min(end_x, screen_.width());
    for (int x = std::max(start_x, 0); x < end_x; ++x) {
        cell c = screen_.at(x, y_pos);
        // Attribute 0x07 becomes 0x78, and 0x78 becomes 0x07 again.
        c.attr = static_cast<std::uint8_t>(~c.attr & 0x7F);
        screen_.set(x, y_pos, c);
    }
}

// The first row starts at sx, the last stops before ex, and rows between are painted in full. With
// sx equal to ex on one row no cell changes.
void copy_region::paint_copy_region(int sx, int ex, int sy, int ey) {
    for (int y = sy; y <= ey; ++y) {
        if (y == sy && y == ey)
            draw_attr_text(sx, y, ex);
        else if (y == sy)
            draw_attr_text(sx, y, max_x());
        else if (y == ey)
            draw_attr_text(0, y, ex);
        else
            draw_attr_text(0, y, max_x());
    }
}

void copy_region::toggle(int from, int to) {
    const int w = max_x();
    // Column 80 of row 2 and column 0 of row 3 are both position 240 at 80 columns. Splitting it
    // gives row 3, column 0, which still covers row 2 to its end and adds nothing in row 3.
    paint_copy_region(from % w, to % w, from / w, to / w);
}

void copy_region::start_copy_region(int x_pos, int y_pos) {
    if (mouse_.mpresent()) mouse_.hide_mouse();
    // Must come before the corners change, as clearing works out the cells from them.
    if (copying_selected_ == 1) clear_copy_region();
    csx_ = cex_ = clamp_x(x_pos);
    csy_ = cey_ = clamp_y(y_pos);
    start_pos_ = csy_ * max_x() + csx_;
}

void copy_region::mark_copy_region(int x_pos, int y_pos) {
    const int w = max_x();
    // The end before this move, needed to find which cells change.
    int old = cey_ * w + cex_;
    cex_ = clamp_x(x_pos);
    cey_ = clamp_y(y_pos);
    const int now = cey_ * w + cex_;
    if (copying_active_ == 0) {
        // On the first move nothing is highlighted yet, so the change is counted from the start.
        old = start_pos_;
        copying_active_ = 1;
    }
    const int s = start_pos_;
    // With start 100, moving the end from 110 to 105 toggles only 105 to 109. Moving it from 90 to
    // 110 crosses the start, so 90 to 99 go off and 100 to 109 go on. The branch below mirrors
    // this for an end before the start.
    if (now > s) {
        if (old > now) {
            toggle(now, old);
        } else if (old < s) {
            toggle(old, s);
            toggle(s, now);
        } else {
            toggle(old, now);
        }
    } else if (now < s) {
        if (old < now) {
            toggle(old, now);
        } else if (old > s) {
            toggle(s, old);
            toggle(now, s);
        } else {
            toggle(now, old);
        }
    } else if (old > s) {
        toggle(s, old);
    } else if (old < s) {
        toggle(old, s);
    }
}

void copy_region::end_copy_region() {
    copying_active_ = 0;
    copying_selected_ = 1;
    if (mouse_.mpresent()) mouse_.show_mouse();
}

void copy_region::clear_copy_region() {
    // The end may lie on either side of the start, and toggle() needs the smaller position first.
    if (copying_selected_ == 1) {
        const int pos = cey_ * max_x() + cex_;
        if (pos > start_pos_)
            toggle(start_pos_, pos);
        else if (pos < start_pos_)
            toggle(pos, start_pos_);
    }
    copying_selected_ = 0;
    copying_active_ = 0;
}

void copy_region::abandon_marking() {
    if (copying_active_ == 1) {
        const int pos = cey_ * max_x() + cex_;
        if (pos > start_pos_)
            toggle(start_pos_, pos);
        else if (pos < start_pos_)
            toggle(pos, start_pos_);
    }
    // With the end back on the start the region is empty, so copy_selected_region copies nothing.
    cex_ = csx_;
    cey_ = csy_;
    copying_active_ = 0;
}

void copy_region::fit_to_screen() {
    csx_ = clamp_x(csx_);
    csy_ = clamp_y(csy_);
    cex_ = clamp_x(cex_);
    cey_ = clamp_y(cey_);
    // A linear position depends on the column count: column 5 of row 2 is 165 at 80 columns but 85
    // at 40. No cell is repainted here.
    start_pos_ = csy_ * max_x() + csx_;
}

void copy_region::release_clipboard() {
    clip_bfr_.clear();
    clip_bfr_.shrink_to_fit();
    clipsize_ = 0;
}

void copy_region::copy_selected_region(int dest_clipboard) {
    // An empty region leaves the earlier clipboard text in place.
    if (cex_ == csx_ && cey_ == csy_) return;
    release_clipboard();
    int sx = 0, sy = 0, ex = 0, ey = 0;
    if (cey_ == csy_) {
        sy = ey = csy_;
        sx = std::min(csx_, cex_);
        ex = std::max(csx_, cex_);
    } else if (cey_ < csy_) {
        sx = cex_, sy = cey_, ex = csx_, ey = csy_;
    } else {
        sx = csx_, sy = csy_, ex = cex_, ey = cey_;
    }
    const int w = max_x();
    std::vector<std::uint8_t> text;
    // Room for full rows with CR LF each, and the NUL.
    text.reserve(static_cast<std::size_t>((ey - sy + 1) * (w + 2) + 1));
    for (int y = sy; y < ey; ++y) {
        const int px = y == sy ? sx : 0;
        // k ends as the row's last non-blank column. It starts at the first column copied, so a
        // blank row still gives one blank.
        int k = px;
        for (int x = px; x < w; ++x)
            if (screen_.at(x, y).ch != 0x20) k = x;
        for (int x = px; x <= k && x < w; ++x)
            text.push_back(screen_.at(x, y).ch);
        text.push_back(0x0D);
        text.push_back(0x0A);
    }
    const int px = sy == ey ? sx : 0;
    for (int x = px; x <= ex && x < w; ++x)
        text.push_back(screen_.at(x, ey).ch);
    text.push_back(0x0D);
    text.push_back(0x0A);
    // Taken before the NUL is added, so the size leaves it out.
    clipsize_ = static_cast<std::int16_t>(text.size());
    text.push_back(0);
    clip_bfr_ = std::move(text);

    if (dest_clipboard != 0) return;
    file_handle file = prompts_.open_save_file("Export Filename", "wb");
    if (!file) {
        prompts_.message_box("IO Error", "Error Creating File");
        return;
    }
    const auto size = static_cast<std::size_t>(clipsize_);
    bool written = std::fwrite(clip_bfr_.data(), 1, size, file.get()) == size;
    // Closing writes out what is still buffered, so its result counts too. fclose stands first so
    // that it runs even after a short write, and release() keeps the handle from closing the file
    // again.
    written = std::fclose(file.release()) == 0 && written;
    if (!written) {
        // The disk filled or failed: the text stays in the clipboard.
        prompts_.message_box("IO Error", "Error Writing File");
        return;
    }
    release_clipboard();
}

void copy_region::select_all() {
    if (mouse_.mpresent()) mouse_.hide_mouse();
    if (copying_selected_ == 1) clear_copy_region();
    csx_ = 0;
    csy_ = 0;
    cex_ = screen_.width();
    cey_ = screen_.height() - 1;
    start_pos_ = 0;
    paint_copy_region(0, cex_, 0, cey_);
    // Records the region as selected and shows the pointer hidden above.
    end_copy_region();
}

// The pointer refers to the buffer itself and holds only until the next copy or release.
const std::uint8_t* copy_region::get_clipboard_data(std::int16_t* size) const {
    if (clip_bfr_.empty()) {
        if (size != nullptr) *size = 0;
        return nullptr;
    }
    if (size != nullptr) *size = clipsize_;
    return clip_bfr_.data();
}

} // namespace mk
