// What the program shows on and reads from: a terminal (ncursesw), a window
// or nothing at all (headless). The front-end presents the text screen with
// the cursor as an overlay, rings the bell, and turns its input into PC key
// codes. Nothing else in the program touches the display.
#pragma once

#include "platform/frontend/pc_key.hpp"
#include "platform/screen/console.hpp"

namespace mk {

class frontend {
public:
    virtual ~frontend() = default;
    // Reads every pending input event, without waiting, into keys.
    virtual void read_input(key_queue& keys) = 0;
    // Draws what changed on the console's screen since the last call, the
    // cursor and any bell rung meanwhile.
    virtual void present(const console& con) = 0;
    // Descriptor that turns readable when input is pending; -1 if none.
    virtual int input_fd() const = 0;
    // Gives the display back as it was found (terminal modes restored).
    virtual void shutdown() = 0;
};

} // namespace mk
