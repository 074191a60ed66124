/*
 * Keeps the topic positions and an index that stays on an entry once start() or record() has run.
 */
#include "ui/help_history.hpp"

namespace mk {

void help_history::start(long fpos) {
    entries_.assign(1, fpos);
    pos_ = 0;
}

void help_history::record(long fpos) {
    if (entries_.size() == max_entries) entries_.pop_front();
    entries_.push_back(fpos);
    pos_ = entries_.size() - 1;
}

bool help_history::forward() {
    // Adding to pos_ avoids size() - 1, which would wrap on an empty list.
    if (pos_ + 1 >= entries_.size()) return false;
    ++pos_;
    return true;
}

bool help_history::back() {
    if (pos_ == 0) return false;
    --pos_;
    return true;
}

} // namespace mk
