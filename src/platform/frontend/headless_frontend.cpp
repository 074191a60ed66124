// The headless front-end: injected keys in, counted presents and bells out.
#include "platform/frontend/headless_frontend.hpp"

namespace mk {

void headless_frontend::read_input(key_queue& keys) {
    while (!pending_.empty()) {
        keys.push(pending_.front());
        pending_.pop_front();
    }
}

void headless_frontend::present(const console& con) {
    ++presents_;
    generation_ = con.screen().generation();
    if (con.bell_count() != bell_count_seen_) {
        bell_count_seen_ = con.bell_count();
        ++bells_;
    }
}

} // namespace mk
