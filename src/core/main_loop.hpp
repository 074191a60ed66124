// The server's one loop. Each pass, in this order: a link burst (drained
// whole by the stream reader), one key, the mouse, the periodic duties.
// Activity for the screen saver is a link byte found ready at the top of a
// pass or a key found waiting; the mouse alone is not. A pass that found
// nothing rests in the idle waiter instead of spinning.
#pragma once

#include <functional>

namespace mk {

class event_pump;
class idle_waiter;
class message_stream;

// What the loop needs of the keyboard, the mouse, the menus' actions and the
// periodic duties; each is a plain callable so a test can watch the order.
struct main_loop_parts {
    std::function<bool()> keypress_detected;
    std::function<int()> process_keypress; // the action code (core/action_codes.hpp)
    std::function<bool()> mouse_event;
    std::function<void()> process_mouse_event;
    std::function<void(int)> update_utils;
    // Start marking, copy, select all, export; quit the loop handles itself.
    std::function<void(int)> carry_out_action;
};

class main_loop {
  public:
    main_loop(message_stream& stream, main_loop_parts parts, event_pump& pump, idle_waiter& idle);

    // Runs passes until Quit or a termination signal.
    void run();
    // One pass; false once the loop is to end.
    bool pass();
    bool quit() const { return quit_; }

  private:
    message_stream& stream_;
    main_loop_parts parts_;
    event_pump& pump_;
    idle_waiter& idle_;
    bool quit_ = false;
};

} // namespace mk
