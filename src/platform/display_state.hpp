// What a front-end presents: the text screen with the console's cursor and
// bell, the pixel screen (frame buffer) and which of the two is shown, and
// the mouse pointer. Writers change the screens, the pointer and the choice
// of screen; the presenter asks changed(), hands the state to the front-end
// and then calls presented(), which clears the damage.
//
// Damage is what changed since the last presented(): the text rows and
// frame rectangles the screens recorded, plus the cursor, the bell, the
// pointer and the choice of screen compared with what was last presented.
// A front-end draws only that much; presenting an unchanged screen costs a
// few comparisons.
#pragma once

#include <cstdint>

#include "platform/screen/console.hpp"
#include "platform/screen/frame_buffer.hpp"

namespace mk {

enum class shown_screen : std::uint8_t { text, graphics };

// The mouse pointer as a text cell (0-based column and row of the screen).
struct pointer_state {
    bool shown = false;
    int col = 0;
    int row = 0;
    bool operator==(const pointer_state&) const = default;
};

class display_state {
  public:
    explicit display_state(console& con) : con_(con) {}
    display_state(const display_state&) = delete;
    display_state& operator=(const display_state&) = delete;

    const console& text_console() const { return con_; }
    const text_screen& text() const { return con_.screen(); }
    frame_buffer& frame() { return frame_; }
    const frame_buffer& frame() const { return frame_; }

    void show(shown_screen which) { shown_ = which; }
    shown_screen shown() const { return shown_; }

    // The text cursor, drawn at the console's cursor cell while visible.
    void set_cursor_visible(bool on) { cursor_visible_ = on; }
    bool cursor_visible() const { return cursor_visible_; }
    int cursor_column() const { return con_.cursor_column(); }
    int cursor_row() const { return con_.cursor_row(); }

    // The pointer's show flag. A shown pointer is drawn only once its cell
    // is known: a mouse report, or the program putting it on a cell.
    void show_pointer(bool on) { pointer_.shown = on; }
    bool pointer_on() const { return pointer_.shown; }
    // Puts the pointer on a cell where it is drawn while shown. Cells outside
    // the text screen are clamped onto it.
    void move_pointer(int col, int row);
    // Puts the pointer on a cell without its being drawn there, until the
    // next move_pointer(): a mouse reset, before the mouse has said where it
    // is. The pointer starts so (on the top-left cell).
    void park_pointer(int col, int row);
    // The pointer as it is drawn: shown only while on and on a known cell.
    pointer_state pointer() const {
        return {pointer_.shown && pointer_placed_, pointer_.col, pointer_.row};
    }

    // ---- damage since the last presented() ----
    bool changed() const;
    bool text_damaged() const { return text().damaged(); }
    bool frame_damaged() const { return frame_.damaged(); }
    bool shown_changed() const { return shown_ != presented_shown_; }
    bool cursor_changed() const;
    // A pointer hidden before and after changes nothing that is drawn.
    bool pointer_changed() const {
        const pointer_state now = pointer();
        return now != presented_pointer_ && (now.shown || presented_pointer_.shown);
    }
    // Rings the bell as the console's BEL does (the graphics teletype's BEL).
    void ring_bell() { con_.ring_bell(); }
    // BEL bytes written since the last present (a front-end rings once).
    bool bell_pending() const { return con_.bell_count() != presented_bells_; }
    // The pointer as last presented, so a front-end can redraw the cell it left.
    pointer_state presented_pointer() const { return presented_pointer_; }

    // The front-end has shown everything: the damage is cleared.
    void presented();

  private:
    console& con_;
    frame_buffer frame_;
    shown_screen shown_ = shown_screen::text;
    bool cursor_visible_ = true;
    pointer_state pointer_{};
    bool pointer_placed_ = false;

    shown_screen presented_shown_ = shown_screen::text;
    bool presented_cursor_visible_ = true;
    int presented_cursor_col_ = -1;
    int presented_cursor_row_ = -1;
    std::uint64_t presented_bells_ = 0;
    pointer_state presented_pointer_{};
};

} // namespace mk
