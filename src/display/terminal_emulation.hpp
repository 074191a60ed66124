// What terminal output asks of an emulation: the one shape shared by the
// VT100 and GO51 parsers and the pass-through of "none". Each byte of
// terminal text either goes to the emulation's parser (while a sequence is
// under way, or when the emulation selects the byte even outside one) or is
// written to the console as it is; feed and feed_run make that choice
// themselves, so the caller only hands the text over.
//
// The three emulations are final classes. Terminal output hands the one in
// force to its byte and run paths as that final type, and their run feeding
// (text_run_feed.hpp) tests selects and in_sequence on it the same way, so
// these are direct calls, inlined where small: the per-byte path of plain
// text costs what a switch on the emulation number cost. Code that only
// holds "an emulation" (the tests of this contract) calls through here.
#pragma once

#include <cstdint>
#include <span>

namespace mk {

class terminal_emulation {
  public:
    virtual ~terminal_emulation() = default;

    // The emulation takes b even when no sequence is under way.
    virtual bool selects(std::uint8_t b) const = 0;
    // A sequence is under way: every byte goes to the emulation.
    virtual bool in_sequence() const = 0;
    // One byte of terminal text: to the parser when in_sequence() or
    // selects(b), otherwise to the console as it is.
    virtual void feed(std::uint8_t b) = 0;
    // A run of terminal text; the same as feed of each byte in turn.
    virtual void feed_run(std::span<const std::uint8_t> run) = 0;

  protected:
    terminal_emulation() = default;
    terminal_emulation(const terminal_emulation&) = default;
    terminal_emulation& operator=(const terminal_emulation&) = default;
};

} // namespace mk
