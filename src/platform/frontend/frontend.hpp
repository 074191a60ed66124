// What the program shows on and reads from: a terminal (ncursesw), a window
// or nothing at all (headless). The front-end presents the display state
// (text or pixel screen, cursor, pointer, bell), turns its input into PC
// keys and mouse reports, and owns the blocking wait of an idle program so
// that it wakes at once on its own input, descriptor or not. Nothing else in
// the program touches the display.
#pragma once

#include <span>
#include <string>

#include "platform/display_state.hpp"
#include "platform/frontend/input_events.hpp"

namespace mk {

class frontend {
  public:
    virtual ~frontend() = default;
    // Reads pending input events, without waiting, into the queue; a
    // front-end may take a bounded number a call and leave the rest for the
    // next, so that a flood of input never holds up the caller.
    virtual void read_input(input_queue& in) = 0;
    // Draws what the display state reports as damaged (everything, the first
    // time); the caller then marks the state presented.
    virtual void present(const display_state& display) = 0;
    // True when the front-end lost what it showed (a resized terminal) and
    // must be given a present even though the display state has no damage.
    virtual bool redraw_pending() const { return false; }
    // Rests until the front-end may have input, one of fds is readable, or
    // timeout_ms (>= 0) has passed.
    virtual void wait(std::span<const int> fds, int timeout_ms) = 0;
    // Offers copied screen text (CP437, CR LF lines) to the desktop's
    // clipboard where the front-end reaches one; the default reaches none.
    virtual void copy_to_desktop(std::span<const std::uint8_t> /*text*/) {}
    // Whether mouse reports can arrive at all.
    virtual bool has_mouse() const = 0;
    // True once the terminal or window is gone (hung up, closed): the
    // program ends as on a termination signal.
    virtual bool lost() const = 0;
    // How it went, for the one line the program ends with; empty while it is
    // there, and for a front-end whose going says nothing more.
    virtual std::string lost_reason() const { return {}; }
    // True while the front-end draws on the terminal that standard error
    // writes to: a line written there now would land in the middle of the
    // screen, so the program holds such lines until the terminal is given
    // back.
    virtual bool covers_stderr() const { return false; }
    // Gives the display back as it was found (terminal modes restored).
    virtual void shutdown() = 0;
};

} // namespace mk
