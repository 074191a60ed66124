/*
 * Converts CP437 bytes to UTF-8 and raw bytes to base64, without state shared between calls. The
 * two CP437 converters pass a byte's glyph to append_utf8 and differ in their handling of low
 * bytes: the one for text stops at NUL and rewrites line ends, the one for names copies bytes
 * below 0x80 unchanged.
 */
#include "platform/frontend/desktop_text.hpp"

#include "platform/frontend/cp437.hpp"

namespace mk {

namespace {

// The size of u picks one to four bytes; the first holds the top bits, each later one six more.
// 0xE9 gives 0xC3 0xA9.
void append_utf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

} // namespace

std::string cp437_to_utf8_text(std::span<const std::uint8_t> text) {
    std::string out;
    // Half as much again is only an estimate: text full of three-byte characters makes the string
    // grow further.
    out.reserve(text.size() + text.size() / 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t b = text[i];
        if (b == 0) break;
        // The CR is dropped and the LF goes out on the next turn. A CR without LF becomes an LF
        // below.
        if (b == 0x0D && i + 1 < text.size() && text[i + 1] == 0x0A) continue;
        if (b == 0x0A || b == 0x0D || b == 0x09) {
            out += static_cast<char>(b == 0x0D ? 0x0A : b);
            continue;
        }
        append_utf8(out, cp437::glyph(b));
    }
    return out;
}

std::string cp437_to_utf8_name(std::string_view name) {
    std::string out;
    out.reserve(name.size() + name.size() / 2);
    for (const char c : name) {
        // The cast comes before the comparison because char may be signed: 0x82 would be negative
        // and pass for ASCII.
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x80)
            out += c;
        else
            append_utf8(out, cp437::glyph(b));
    }
    return out;
}

std::string base64(std::string_view bytes) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four digits for each group of three begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 because size() - 2 would wrap round for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const auto v = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i]) << 16 |
                                                  static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                                                  static_cast<std::uint8_t>(bytes[i + 2]));
        for (int shift = 18; shift >= 0; shift -= 6)
            out += digits[(v >> shift) & 0x3F];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The one or two bytes left sit at the top of the 24 bits with zeros below: "M" (0x4D)
        // gives digits 19 and 16, so "TQ==".
        std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16;
        if (rest == 2)
            v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
        out += digits[(v >> 18) & 0x3F];
        out += digits[(v >> 12) & 0x3F];
        out += rest == 2 ? digits[(v >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

} // namespace mk
