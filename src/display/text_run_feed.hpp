// How an emulation takes a run of terminal text: the bytes that arrive
// outside a sequence and that the emulation does not select go to the
// console a stretch at a time (one cputs call), every other byte to the
// emulation one by one, so the result is that of feeding each byte in turn.
#pragma once

#include <cstdint>
#include <span>

#include "platform/screen/console.hpp"

namespace mk {

// selects(b): the emulation takes b even outside a sequence; in_sequence():
// a sequence is under way; feed(b): one byte to the emulation.
template <class Selects, class InSequence, class Feed>
void feed_text_run(console& con, std::span<const std::uint8_t> run, Selects selects,
                   InSequence in_sequence, Feed feed) {
    std::size_t i = 0;
    while (i < run.size()) {
        if (in_sequence() || selects(run[i])) {
            feed(run[i++]);
            continue;
        }
        std::size_t end = i + 1;
        while (end < run.size() && !selects(run[end]))
            ++end;
        con.cputs(run.subspan(i, end - i));
        i = end;
    }
}

} // namespace mk
