// Text for the desktop's clipboard: CP437 screen text as UTF-8 with the
// line ends a Linux desktop expects (CR LF becomes LF; a NUL ends the text),
// and base64, which the terminal's clipboard sequence (OSC 52) carries. And
// a name typed on the PC's screen as the desktop's (the host's) file name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mk {

std::string cp437_to_utf8_text(std::span<const std::uint8_t> text);
std::string base64(std::string_view bytes);
// A name typed into a prompt (CP437, as the keys gave it and the screen
// shows it) in the host's UTF-8: ASCII bytes as they are, each other byte
// as the character its glyph shows ("\x82" is "é").
std::string cp437_to_utf8_name(std::string_view name);

} // namespace mk
