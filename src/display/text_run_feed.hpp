// How an emulation takes a run of terminal text: the bytes that arrive
// outside a sequence and that the emulation does not select go to the
// console a stretch at a time (one cputs call), every other byte to the
// emulation one by one, so the result is that of feeding each byte in turn.
#pragma once

#include <cstdint>
#include <span>

#include "platform/screen/console.hpp"

namespace mk {

// Emulation is a final terminal_emulation, so the tests of each byte are
// direct calls on it rather than virtual ones.
template <class Emulation>
void feed_text_run(console& con, std::span<const std::uint8_t> run, Emulation& emulation) {
    std::size_t i = 0;
    while (i < run.size()) {
        if (emulation.in_sequence() || emulation.selects(run[i])) {
            emulation.feed(run[i++]);
            continue;
        }
        std::size_t end = i + 1;
        while (end < run.size() && !emulation.selects(run[end]))
            ++end;
        con.cputs(run.subspan(i, end - i));
        i = end;
    }
}

} // namespace mk
