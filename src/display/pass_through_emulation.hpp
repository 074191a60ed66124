// The emulation "none": no sequences, every byte written to the console as
// it is (its control bytes acting as the console's own: bell, backspace,
// line feed, carriage return; every other byte a glyph).
#pragma once

#include <cstdint>
#include <span>

#include "display/terminal_emulation.hpp"
#include "platform/screen/console.hpp"

namespace mk {

class pass_through_emulation final : public terminal_emulation {
  public:
    explicit pass_through_emulation(console& con) : con_(con) {}

    bool selects(std::uint8_t) const override { return false; }
    bool in_sequence() const override { return false; }
    void feed(std::uint8_t b) override { con_.cprintf(b); }
    void feed_run(std::span<const std::uint8_t> run) override { con_.cputs(run); }

  private:
    console& con_;
};

} // namespace mk
