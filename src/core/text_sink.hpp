// Where the stream reader sends each byte of terminal text.
#pragma once

#include <cstdint>

namespace mk {

class text_sink {
  public:
    virtual ~text_sink() = default;
    virtual void output_text(std::uint8_t textcr) = 0;
};

} // namespace mk
