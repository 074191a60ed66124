/*
 * Turns the link to the wanted direction and polls the ready flag, folding a lost Dragon or a stop
 * request into broken_.
 */
#include "link/register_link.hpp"

namespace mk {

void register_link::check_cable() {
    if (cable_ && cable_->take_disconnect()) broken_ = true;
}

void register_link::check_peer() {
    if (cable_ == nullptr || broken_) return;
    cable_->check_peer();
    check_cable();
}

int register_link::status_in(int direction) {
    if (current_dir_ != direction) {
        if (direction == 0)
            init_in_port();
        else
            init_out_port();
    }
    const bool ready = ready_flag();
    check_cable();
    return (ready && !broken_) ? 1 : 0;
}

bool register_link::wait_ready() {
    while (true) {
        const bool ready = ready_flag();
        // The cable is asked after the flag, so a loss noticed during that read outranks a ready
        // answer from it.
        check_cable();
        if (broken_) return false;
        if (ready) return true;
        pump_.pump();
        if (pump_.stop_requested()) {
            broken_ = true;
            return false;
        }
    }
}

} // namespace mk
