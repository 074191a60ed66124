// The help viewer's history: the positions of the topics in the order they
// were chosen, and which of them is on the screen. A new topic always goes
// at the end, even after going back, so nothing is dropped and forward and
// back walk the whole list in the order of choosing. It holds at most
// max_entries positions; beyond that the oldest is dropped.
#pragma once

#include <cstddef>
#include <deque>

namespace mk {

class help_history {
  public:
    static constexpr std::size_t max_entries = 1000;

    // Starts afresh with one topic, on the screen.
    void start(long fpos);
    // Adds a topic at the end and makes it the one on the screen.
    void record(long fpos);
    // Moves to the next (forward) or previous topic; false, and no move, at
    // the newest or oldest.
    bool forward();
    bool back();

    long current() const { return entries_.empty() ? -1 : entries_[pos_]; }
    std::size_t size() const { return entries_.size(); }
    std::size_t position() const { return pos_; }

  private:
    std::deque<long> entries_;
    std::size_t pos_ = 0;
};

} // namespace mk
