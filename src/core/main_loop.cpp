/*
 * Runs the passes that serve link, key and mouse in turn, then the periodic duties. Any work found
 * marks the pass busy, which decides whether the idle waiter is told of activity or may rest.
 */
#include "core/main_loop.hpp"

#include "core/action_codes.hpp"
#include "core/message_stream.hpp"
#include "platform/event_pump.hpp"
#include "platform/idle_waiter.hpp"

namespace mk {

main_loop::main_loop(message_stream& stream, main_loop_parts parts, event_pump& pump,
                     idle_waiter& idle)
    : stream_(stream), parts_(std::move(parts)), pump_(pump), idle_(idle) {}

bool main_loop::pass() {
    bool busy = false;
    pump_.pump();
    if (stream_.message_event() == 1) {
        busy = true;
        parts_.update_utils(1);
        stream_.process_message();
    }
    if (parts_.keypress_detected()) {
        busy = true;
        parts_.update_utils(1);
        const int action = parts_.process_keypress();
        // Quit only sets the flag, so the mouse and periodic duties of this pass still run.
        if (action == action_code::quit)
            quit_ = true;
        else if (action_code::carried_out(action))
            parts_.carry_out_action(action);
    }
    if (parts_.mouse_event()) {
        busy = true;
        parts_.process_mouse_event();
    }
    parts_.update_utils(0);
    if (pump_.stop_requested()) quit_ = true;
    // An idle pass that is ending skips the wait, so quitting is not delayed.
    if (busy)
        idle_.activity();
    else if (!quit_)
        idle_.wait_idle(stream_.wait_fd());
    return !quit_;
}

void main_loop::run() {
    while (pass()) {
    }
}

} // namespace mk
