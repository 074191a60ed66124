// Text for the desktop's clipboard: CP437 screen text as UTF-8 with the
// line ends a Linux desktop expects (CR LF becomes LF; a NUL ends the text),
// and base64, which the terminal's clipboard sequence (OSC 52) carries.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mk {

std::string cp437_to_utf8_text(std::span<const std::uint8_t> text);
std::string base64(std::string_view bytes);

} // namespace mk
