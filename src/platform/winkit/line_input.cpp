// Line input: the echo is written into the screen cells directly and the
// console's cursor is moved along, inside a whole-screen console window that
// is swapped back for the caller's at the end.
#include "platform/winkit/line_input.hpp"

#include "platform/screen/console.hpp"
#include "platform/winkit/key_input.hpp"

namespace mk {

line_input::line_input(console& con, key_input& keys) : con_(con), keys_(keys) {}

void line_input::put(int col, int row, char ch, colour_pair colours) {
    text_screen& s = con_.screen();
    if (col < 1 || row < 1 || col > s.width() || row > s.height()) return;
    s.set(col - 1, row - 1, cell{static_cast<std::uint8_t>(ch), colours.attribute()});
}

void line_input::place_cursor(int col, int row) {
    con_.gotoxy(col, row);
}

std::string line_input::read_line(int col, int row, int max_chars, colour_pair colours, bool echo) {
    const text_info saved = con_.info();
    con_.window(1, 1, saved.screenwidth, saved.screenheight);
    std::string text;
    place_cursor(col, row);
    for (;;) {
        const auto key = keys_.readkey();
        if (!key || *key == enter) break;
        if (*key == backspace || *key == left_arrow) {
            if (text.empty()) continue;
            text.pop_back();
            const int at = col + static_cast<int>(text.size());
            if (echo) put(at, row, ' ', colours);
            place_cursor(at, row);
        } else if (*key > 0 && *key < 256 && static_cast<int>(text.size()) < max_chars) {
            const char ch = static_cast<char>(*key);
            if (echo) put(col + static_cast<int>(text.size()), row, ch, colours);
            text += ch;
            place_cursor(col + static_cast<int>(text.size()), row);
        }
    }
    con_.window(saved.winleft, saved.wintop, saved.winright, saved.winbottom);
    con_.gotoxy(saved.curx, saved.cury);
    con_.textattr(saved.attribute);
    return text;
}

} // namespace mk
