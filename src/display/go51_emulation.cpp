// Dragon OS9/GO51 emulation: parser states and handlers over the console.
#include "display/go51_emulation.hpp"

#include "display/text_run_feed.hpp"

namespace mk {

go51_emulation::go51_emulation(console& con, text_colours colours) : con_(con), colours_(colours) {}

// One byte moves the parser one step. While an address is awaited any byte is taken as a
// coordinate, even 27 or another control code.
void go51_emulation::process_go51_sequence(std::uint8_t textcr) {
    switch (level_) {
    case go51_level::ground:
        process_control(textcr);
        break;
    case go51_level::escape:
        process_escape(textcr);
        break;
    case go51_level::address_x:
        new_x_ = static_cast<std::int8_t>(textcr);
        level_ = go51_level::address_y;
        break;
    case go51_level::address_y:
        new_y_ = static_cast<std::int8_t>(textcr);
        level_ = go51_level::ground;
        // The sequence counts from 0 and the console from 1: column byte 10 and row byte 5 go to
        // column 11, row 6. The cursor moves only once both bytes are in.
        con_.gotoxy(new_x_ + 1, new_y_ + 1);
        break;
    }
}

void go51_emulation::process_control(std::uint8_t textcr) {
    switch (textcr) {
    case 9: // HT shows nothing
        break;
    case 11:
        con_.gotoxy(1, 1);
        break;
    case 12:
        con_.clrscr();
        break;
    case 27:
        // Nothing is shown yet; the next byte decides what is done.
        level_ = go51_level::escape;
        break;
    default: // BEL, BS, and any byte not selected by go51_detect
        con_.cprintf(textcr);
        break;
    }
}

// The byte after ESC; a control byte here ends the sequence unseen.
void go51_emulation::process_escape(std::uint8_t textcr) {
    const int x = con_.wherex();
    const int y = con_.wherey();
    // Set before the switch so that every sequence ends here, an unknown one included; only A sets
    // another level to wait for its two address bytes.
    level_ = go51_level::ground;
    switch (textcr) {
    case 'A':
        level_ = go51_level::address_x;
        break;
    case 'B':
        con_.clreol();
        break;
    case 'C':
        cursor_forward(x, y);
        break;
    case 'D':
        reverse_index(x, y);
        break;
    case 'E':
        cursor_down(x, y);
        break;
    case 'F':
        reverse_on();
        break;
    case 'G':
        reverse_off();
        break;
    case 'H': // underline on, shown as light green
        con_.textcolor(10);
        break;
    case 'I':
        con_.textcolor(colours_.fore_colour);
        break;
    case 'J':
        erase_to_end_of_window(x, y);
        break;
    case 'K':
        scroll_down();
        break;
    case 'L':
        scroll_up();
        break;
    default:
        break;
    }
}

void go51_emulation::cursor_forward(int x, int y) {
    // In the last column the target lies outside the window, so the cursor stays and does not
    // wrap.
    con_.gotoxy(x + 1, y);
}

// Up one row, or on the top row the text moves down instead and the cursor stays where it was.
void go51_emulation::reverse_index(int x, int y) {
    if (y == 1)
        scroll_up();
    else
        con_.gotoxy(x, y - 1);
}

void go51_emulation::cursor_down(int x, int y) {
    // On the bottom row the cursor stays; unlike an LF this does not scroll.
    con_.gotoxy(x, y + 1);
}

void go51_emulation::erase_to_end_of_window(int x, int y) {
    const text_info txt_info = con_.info();
    // Window rows count from 1, so this is also the last row's number: 24 for screen rows 1 to 24.
    const int rows = txt_info.winbottom - txt_info.wintop + 1;
    // Clears from the cursor on, so it must run before the loop moves the cursor.
    con_.clreol();
    for (int r = y + 1; r <= rows; ++r) {
        con_.gotoxy(1, r);
        con_.clreol();
    }
    // The loop leaves the cursor on the last row it cleared.
    con_.gotoxy(x, y);
}

// Swaps the two configured colours rather than those in use, so repeating it changes nothing
// further.
void go51_emulation::reverse_on() {
    con_.textcolor(colours_.back_colour);
    con_.textbackground(colours_.fore_colour);
}

void go51_emulation::reverse_off() {
    con_.textcolor(colours_.fore_colour);
    con_.textbackground(colours_.back_colour);
}

// An LF on the window's bottom row scrolls the window up one row.
void go51_emulation::scroll_down() {
    const text_info txt_info = con_.info();
    // The LF scrolls only from the bottom row, so the cursor goes there first; its place was saved
    // in txt_info.
    con_.gotoxy(1, txt_info.winbottom - txt_info.wintop + 1);
    con_.cprintf(10);
    con_.gotoxy(txt_info.curx, txt_info.cury);
}

void go51_emulation::scroll_up() {
    const text_info txt_info = con_.info();
    // Copies all rows but the last one row lower: rows 1 to 23 land on 2 to 24 and the old row 24
    // is lost. The top row still holds its old text until it is cleared below.
    con_.movetext(txt_info.winleft, txt_info.wintop, txt_info.winright, txt_info.winbottom - 1,
                  txt_info.winleft, txt_info.wintop + 1);
    con_.gotoxy(1, 1);
    con_.clreol();
    // Clearing the top row moved the cursor, so its saved place is restored.
    con_.gotoxy(txt_info.curx, txt_info.cury);
}

void go51_emulation::feed_run(std::span<const std::uint8_t> run) {
    feed_text_run(con_, run, *this);
}

} // namespace mk
