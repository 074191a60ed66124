// The colour pick list of the Colours menu (get_colour_selection): the
// fifteen text colours by name, yellow (14) having no entry, in a list
// from row 10, column 47 to row 17, column 70 (six entries showing), text
// black on light grey, double horizontal and single vertical lines in red
// on light grey, " Available Colours " in blue on light grey, the bar white
// on blue.
//
// The list opens with the current colour's entry at the top and
// highlighted: colours 0 to 13 their own entry, 15 "White". Yellow, which
// only a configuration file or the Dragon can set, opens at "White", the
// entry where yellow would stand; any other value (not a text colour) at
// "Black". Leaving without a choice gives the current colour back.
#pragma once

#include <cstdint>

namespace mk {

class console;
class key_input;
class mouse_state;

class colour_selection {
  public:
    colour_selection(console& con, key_input& keys, const mouse_state& mouse);

    int get_colour_selection(int current_col);
    // The list entry a colour opens at, and the colour an entry stands for.
    static int entry_of(int colour);
    static int colour_of(int entry);

  private:
    console& con_;
    key_input& keys_;
    const mouse_state& mouse_;
};

} // namespace mk
