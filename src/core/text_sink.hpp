// Where the stream reader sends terminal text: a byte at a time, or a run
// of plain text bytes in one call (the same as each byte in turn).
#pragma once

#include <cstdint>
#include <span>

namespace mk {

class text_sink {
  public:
    virtual ~text_sink() = default;
    virtual void output_text(std::uint8_t textcr) = 0;
    virtual void output_text_run(std::span<const std::uint8_t> run) {
        for (std::uint8_t b : run)
            output_text(b);
    }
};

} // namespace mk
