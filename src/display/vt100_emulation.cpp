// DEC VT100 emulation: the parser states and the handlers of each sequence,
// all carried out through the console's operations.
#include "display/vt100_emulation.hpp"

#include "display/text_run_feed.hpp"

namespace mk {

namespace {

bool is_digit(std::uint8_t b) {
    return b >= '0' && b <= '9';
}

} // namespace

vt100_emulation::vt100_emulation(console& con, text_colours colours)
    : con_(con), colours_(colours) {
    // tab_array_ is indexed by 0-based column, so this sets 8, 17 and so on up to 71; the next
    // step, 80, is already outside the array.
    for (int c = 8; c < tab_columns; c += 9)
        tab_array_[c] = 1;
}

bool vt100_emulation::tab_stop(int column0) const {
    return column0 >= 0 && column0 < tab_columns && tab_array_[column0] != 0;
}

// Takes one byte and moves the parser on by one step. level_ carries the position in the sequence
// from call to call, so a sequence may be split anywhere between runs. The handlers of final bytes
// set level_ back to ground themselves.
void vt100_emulation::process_vt_sequence(std::uint8_t textcr) {
    // Control bytes act whatever the state and leave a sequence under way.
    if (carry_out_control(textcr)) return;

    switch (level_) {
    case VT100_level::ground:
        if (textcr == 27)
            level_ = VT100_level::escape;
        else
            con_.cprintf(textcr); // not selected by vt_detect: plain text
        break;
    case VT100_level::escape:
        if (textcr == '[') {
            // Clearing here lets a parameter that is left out read as 0: ESC [ H goes to the top
            // left and ESC [ m resets the colours.
            init_numeric_param();
            level_ = VT100_level::csi_entry;
        } else if (textcr == '(' || textcr == ')') {
            level_ = VT100_level::charset;
        } else if (textcr == '#') {
            level_ = VT100_level::hash;
        } else {
            // This level lasts only for the call below, which returns to ground before it acts.
            level_ = VT100_level::one_byte_escape;
            process_misc_sequence(textcr);
        }
        break;
    case VT100_level::csi_entry:
        if (textcr == '?') {
            level_ = VT100_level::csi_question;
        } else {
            // The first byte after the bracket may already be a digit, a ';' or the final byte, so
            // it is processed at once rather than just changing the level.
            level_ = VT100_level::csi_param;
            process_sqr_bracket_sequence(textcr);
        }
        break;
    case VT100_level::csi_param:
        process_sqr_bracket_sequence(textcr);
        break;
    case VT100_level::csi_question:
        process_question_mark_sequence(textcr);
        break;
    case VT100_level::charset:
        process_round_bracket_seq(textcr);
        break;
    case VT100_level::hash:
        process_hash_sequence(textcr);
        break;
    case VT100_level::one_byte_escape:
        process_misc_sequence(textcr);
        break;
    }
}

// LF and CR are not selected by vt_detect, so feed brings them here only in the middle of a
// sequence. They act without touching level_ or the parameters: ESC [ 1 CR 2 H returns the
// carriage and then still reads 12 as the row.
bool vt100_emulation::carry_out_control(std::uint8_t textcr) {
    switch (textcr) {
    case 7:
    case 8:
    case 10:
    case 13:
        con_.cprintf(textcr);
        return true;
    case 9:
        horizontal_tab();
        return true;
    case 11:
        con_.gotoxy(1, 1);
        return true;
    case 12:
        con_.clrscr();
        return true;
    // Counted as carried out although nothing happens, so that the byte is neither shown nor taken
    // as part of a sequence.
    case 15:
        return true;
    default:
        return false;
    }
}

void vt100_emulation::init_numeric_param() {
    numeric_param_.fill(0);
    param_count_ = 0;
    beyond_last_param_ = false;
}

void vt100_emulation::process_numeric_param(std::uint8_t digit) {
    if (beyond_last_param_) return;
    std::int16_t& p = numeric_param_[static_cast<std::size_t>(param_count_)];
    // Worked out in int, where the largest case, 32767 * 10 + 9, still fits; narrowing comes after
    // the limit, so 3276 followed by 9 gives 32767, not a wrapped negative number.
    const int value = p * 10 + (digit - '0');
    p = static_cast<std::int16_t>(value > param_limit ? param_limit : value);
}

void vt100_emulation::process_sqr_bracket_sequence(std::uint8_t textcr) {
    if (is_digit(textcr)) {
        process_numeric_param(textcr);
        return;
    }
    if (textcr == ';') {
        // param_count_ is the index of the slot being filled, not a number of parameters: after
        // "1;2" it is 1.
        if (param_count_ < param_slots - 1)
            ++param_count_;
        else
            beyond_last_param_ = true;
        return;
    }
    // Read before a handler moves the cursor, because the erasing handlers use this position to
    // put it back.
    const int x = con_.wherex();
    const int y = con_.wherey();
    const int p0 = numeric_param_[0];
    const int p1 = numeric_param_[1];
    // Whatever byte gets this far ends the sequence, known or not, so an unsupported one cannot
    // hold up the text after it.
    level_ = VT100_level::ground;
    switch (textcr) {
    case 'A':
        cursor_up(x, y, p0);
        break;
    case 'B':
        cursor_down(x, y, p0);
        break;
    case 'C':
        cursor_forward(x, y, p0);
        break;
    case 'D':
        cursor_backward(x, y, p0);
        break;
    case 'H':
    case 'f':
        cursor_position(p0, p1);
        break;
    case 'J':
        erase_in_display(x, y, p0);
        break;
    case 'K':
        erase_in_line(x, y, p0);
        break;
    case 'g':
        tab_clear(x, p0);
        break;
    case 'm':
        select_graphic_rendition();
        break;
    case 'r':
        set_scrolling_region(p0, p1);
        break;
    default: // h, l, q, y, n and everything else: consumed without effect
        break;
    }
}

void vt100_emulation::process_question_mark_sequence(std::uint8_t textcr) {
    if (is_digit(textcr)) {
        process_numeric_param(textcr);
        return;
    }
    // A byte that is not a digit ends the sequence, and only the first parameter is looked at;
    // values other than 5 have no effect.
    level_ = VT100_level::ground;
    if (textcr == 'h' && numeric_param_[0] == 5)
        reverse_colours();
    else if (textcr == 'l' && numeric_param_[0] == 5)
        normal_colours();
}

// Character-set designation is ignored.
void vt100_emulation::process_round_bracket_seq(std::uint8_t) {
    // The designator byte is still consumed, so the B of ESC ( B does not appear as text.
    level_ = VT100_level::ground;
}

// Line size and the alignment test are ignored.
void vt100_emulation::process_hash_sequence(std::uint8_t) {
    level_ = VT100_level::ground;
}

void vt100_emulation::process_misc_sequence(std::uint8_t textcr) {
    const int x = con_.wherex();
    const int y = con_.wherey();
    level_ = VT100_level::ground;
    switch (textcr) {
    case '7':
        save_cursor();
        break;
    case '8':
        restore_cursor();
        break;
    case 'D':
        grow_region_top(x, y);
        break;
    case 'M':
        grow_region_bottom(x, y);
        break;
    case 'E':
        con_.gotoxy(x, y + 1);
        break;
    case 'H':
        // The cursor column is 1-based and the array 0-based; the range test keeps a column beyond
        // 80 from writing outside the array.
        if (x >= 1 && x <= tab_columns) tab_array_[static_cast<std::size_t>(x - 1)] = 1;
        break;
    case 'c':
        reset_terminal();
        break;
    default: // '=', '>', 'N', 'O' and everything else
        break;
    }
}

void vt100_emulation::horizontal_tab() {
    // The 1-based cursor column, used as a 0-based index, is the column just right of the cursor,
    // so a cursor already on a stop moves to the next one: from column 9 the search starts at
    // index 9, finds 17 and goes to column 18. With no stop to the right the cursor stays.
    for (int t = con_.wherex(); t < tab_columns; ++t) {
        if (tab_array_[static_cast<std::size_t>(t)] != 0) {
            con_.gotoxy(t + 1, con_.wherey());
            return;
        }
    }
}

// From row 10, n = 3 gives row 8, and n = 0 gives row 11. The other three moves use the same added
// 1.
void vt100_emulation::cursor_up(int x, int y, int n) {
    con_.gotoxy(x, y - n + 1);
}
void vt100_emulation::cursor_down(int x, int y, int n) {
    con_.gotoxy(x, y + n + 1);
}
void vt100_emulation::cursor_forward(int x, int y, int n) {
    con_.gotoxy(x + n + 1, y);
}
void vt100_emulation::cursor_backward(int x, int y, int n) {
    con_.gotoxy(x - n + 1, y);
}
void vt100_emulation::cursor_position(int row0, int column0) {
    con_.gotoxy(column0 + 1, row0 + 1);
}

void vt100_emulation::blanks(int count) {
    for (int i = 0; i < count; ++i)
        con_.cprintf(' ');
}

// Clears by walking the rows with gotoxy and clreol, which moves the cursor, so each supported
// case ends by putting it back at x, y. With a window of rows 1 to 25 and the cursor on row 5,
// case 0 clears the rest of row 5 and then rows 6 to 24.
void vt100_emulation::erase_in_display(int x, int y, int how) {
    text_info txt_info;
    con_.gettextinfo(txt_info);
    switch (how) {
    case 0:
        con_.clreol();
        // winbottom is a screen row, compared with window rows on purpose.
        for (int r = y + 1; r < txt_info.winbottom; ++r) {
            con_.gotoxy(1, r);
            con_.clreol();
        }
        con_.gotoxy(x, y);
        break;
    case 1:
        con_.gotoxy(1, y);
        blanks(x - 1);
        con_.clreol();
        for (int r = txt_info.wintop; r < y; ++r) {
            con_.gotoxy(1, r);
            con_.clreol();
        }
        con_.gotoxy(x, y);
        break;
    case 2:
        con_.clrscr();
        con_.gotoxy(x, y);
        break;
    default:
        break;
    }
}

void vt100_emulation::erase_in_line(int x, int y, int how) {
    switch (how) {
    case 0:
        con_.clreol();
        break;
    case 1:
        con_.gotoxy(1, y);
        // Writing x - 1 blanks from column 1 leaves the cursor at column x again, so no gotoxy is
        // needed; the cell under the cursor is kept.
        blanks(x - 1);
        break;
    case 2:
        con_.gotoxy(1, y);
        con_.clreol();
        con_.gotoxy(x, y);
        break;
    default:
        break;
    }
}

void vt100_emulation::tab_clear(int x, int how) {
    if (how == 0) {
        if (x >= 1 && x <= tab_columns) tab_array_[static_cast<std::size_t>(x - 1)] = 0;
    } else if (how == 3) {
        // From here a tab moves nothing until ESC H sets a stop again.
        tab_array_.fill(0);
    }
}

// Applies the parameters from left to right, so later ones build on earlier ones: ESC [ 1 ; 5 m
// sets colour 9 and then 9 + 128 = 137. tcolor_ remembers the last foreground chosen, for blink
// and conceal to use.
void vt100_emulation::select_graphic_rendition() {
    const int fore = colours_.fore_colour;
    const int back = colours_.back_colour;
    // Runs up to and including param_count_, as that is an index; a bare ESC [ m therefore still
    // handles one parameter, 0.
    for (int i = 0; i <= param_count_; ++i) {
        switch (numeric_param_[static_cast<std::size_t>(i)]) {
        case 0:
            con_.textcolor(fore);
            con_.textbackground(back);
            tcolor_ = static_cast<std::int16_t>(fore);
            break;
        case 1: // bold, shown as light blue
            con_.textcolor(9);
            tcolor_ = 9;
            break;
        case 2:
            con_.textcolor(fore);
            tcolor_ = static_cast<std::int16_t>(fore);
            break;
        case 4: // underline, shown as light green
            con_.textcolor(10);
            tcolor_ = 10;
            break;
        case 5: // blink in the last chosen colour
            // tcolor_ is left without the 128, so a repeated blink gives the same colour instead
            // of adding it twice.
            con_.textcolor(tcolor_ + 128);
            break;
        case 7:
            con_.textcolor(back);
            con_.textbackground(fore);
            tcolor_ = static_cast<std::int16_t>(back);
            break;
        case 8: // conceal: background takes the foreground's number
            con_.textbackground(tcolor_);
            break;
        default:
            break;
        }
    }
}

// Equal numbers, which includes ESC [ r with none given (0 and 0), open the window to the full
// screen height. win_info_ is read first for that height and again afterwards, so that ESC D and
// ESC M start from the new window.
void vt100_emulation::set_scrolling_region(int top, int bottom) {
    con_.gettextinfo(win_info_);
    if (top == bottom)
        con_.window(1, 1, 80, win_info_.screenheight);
    else
        con_.window(1, top, 80, bottom + 1);
    con_.gettextinfo(win_info_);
}

// Sets the configured pair swapped instead of exchanging the current colours, so running it twice
// does not undo it.
void vt100_emulation::reverse_colours() {
    con_.textcolor(colours_.back_colour);
    con_.textbackground(colours_.fore_colour);
    tcolor_ = colours_.back_colour;
}

void vt100_emulation::normal_colours() {
    con_.textcolor(colours_.fore_colour);
    con_.textbackground(colours_.back_colour);
    tcolor_ = colours_.fore_colour;
}

void vt100_emulation::save_cursor() {
    con_.gettextinfo(saved_info_);
    // Nothing clears this flag, so one save can be restored many times, even after ESC c; another
    // ESC 7 replaces it.
    saved_ = true;
}

void vt100_emulation::restore_cursor() {
    if (!saved_) {
        // Nothing saved: the all-zero record would leave the cursor alone
        // and set attribute 0; use the configured colours instead.
        normal_colours();
        return;
    }
    con_.gotoxy(saved_info_.curx, saved_info_.cury);
    con_.textattr(saved_info_.attribute);
    // The low four bits are the foreground without blink: attribute 158 gives 14, to which a later
    // blink can add its 128.
    tcolor_ = static_cast<std::int16_t>(saved_info_.attribute & 15);
}

void vt100_emulation::grow_region_top(int x, int y) {
    con_.window(win_info_.winleft, win_info_.wintop - 1, win_info_.winright, win_info_.winbottom);
    // Reading the window back records what the console really has now, and lets a repeated ESC D
    // grow it further: top row 5 becomes 4, then 3.
    con_.gettextinfo(win_info_);
    con_.gotoxy(x, y);
}

void vt100_emulation::grow_region_bottom(int x, int y) {
    con_.window(win_info_.winleft, win_info_.wintop, win_info_.winright, win_info_.winbottom + 1);
    con_.gettextinfo(win_info_);
    con_.gotoxy(x, y);
}

void vt100_emulation::reset_terminal() {
    con_.textmode(-1);
    // The colours are set before the clear so that the screen is cleared in them. Tab stops, the
    // saved cursor and win_info_ are left as they were.
    normal_colours();
    con_.clrscr();
}

void vt100_emulation::feed_run(std::span<const std::uint8_t> run) {
    feed_text_run(con_, run, *this);
}

} // namespace mk
