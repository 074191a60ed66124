// The console's line input with echo, as the dialogs read a line of text:
// keys come from key_input and are echoed from a given screen cell on, in
// given colours, with the text cursor after the last character.
//  - a character key (Esc and other control characters included) is taken
//    and echoed while fewer than max_chars are typed, ignored after that;
//  - BackSpace or the Left arrow takes the last character back and blanks it;
//  - Enter ends the line; every other extended key and every click is
//    ignored; a stop request ends it too, with what was typed so far.
// Echo that would fall outside the screen is not drawn (the characters still
// count); without echo (a dialog whose window could not be drawn) nothing is
// written at all. The console's window, cursor and attribute are as before
// afterwards.
#pragma once

#include <string>

#include "platform/winkit/text_window.hpp"

namespace mk {

class console;
class key_input;

class line_input {
  public:
    static constexpr int enter = 10;
    static constexpr int backspace = 8;
    static constexpr int left_arrow = 0x4B00;

    line_input(console& con, key_input& keys);

    // col, row: 1-based screen cell of the first character.
    std::string read_line(int col, int row, int max_chars, colour_pair colours, bool echo = true);

  private:
    void put(int col, int row, char ch, colour_pair colours);
    void place_cursor(int col, int row);

    console& con_;
    key_input& keys_;
};

} // namespace mk
