// Escape decoding and hex formatting for the simulator's arguments and output.
#include "dragon_sim/byte_text.hpp"

#include <charconv>
#include <cstdio>

namespace mk::sim {
namespace {

// Turns typed text into bytes or numbers, and bytes back into readable text. The parsers reject
// bad input with a message that quotes or explains it, and hand over a value only when the whole
// input was good, so no caller sees a half-decoded list. The escape and hex byte parsers share one
// digit helper that gives 0 to 15, or -1 for a character that is no hex digit; its callers must
// rule out -1 before doing arithmetic with it. The two formatters have no failure path.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

result<std::vector<std::uint8_t>> decode_escapes(std::string_view text) {
    using R = result<std::vector<std::uint8_t>>;
    std::vector<std::uint8_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\') {
            out.push_back(static_cast<std::uint8_t>(c));
            continue;
        }
        // The increment steps onto the escape letter, so the end check has to come before text[i]
        // is read below.
        if (++i == text.size()) return R::failure("a backslash ends the text; write \\\\ for one");
        switch (const char e = text[i]) {
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'a':
            out.push_back('\a');
            break;
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'v':
            out.push_back('\v');
            break;
        // One zero byte and no octal: \012 gives 0 followed by the characters 1 and 2.
        case '0':
            out.push_back(0);
            break;
        case 'e':
            out.push_back(0x1B);
            break;
        case '\\':
        case '"':
        case '\'':
            out.push_back(static_cast<std::uint8_t>(e));
            break;
        case 'x': {
            int v = -1;
            // v stays -1 when the text ends here, so \x at the end and \xg fail by the same test.
            if (i + 1 < text.size()) v = hex_value(text[i + 1]);
            if (v < 0) return R::failure("\\x needs one or two hex digits");
            ++i;
            // A second digit is taken whenever there is one: \x1bc gives 0x1B and then c, while
            // \x1g gives 0x01 and then g.
            if (i + 1 < text.size() && hex_value(text[i + 1]) >= 0) {
                v = v * 16 + hex_value(text[i + 1]);
                ++i;
            }
            out.push_back(static_cast<std::uint8_t>(v));
            break;
        }
        default:
            return R::failure(std::string("unknown escape \\") + e);
        }
    }
    return R::success(std::move(out));
}

result<std::vector<std::uint8_t>> parse_hex_bytes(std::span<const std::string> words) {
    using R = result<std::vector<std::uint8_t>>;
    std::vector<std::uint8_t> out;
    for (const auto& word : words) {
        std::string_view w = word;
        if (w.starts_with("0x") || w.starts_with("0X")) w.remove_prefix(2);
        // A bare 0x is empty once its prefix is gone and would otherwise add no byte without a
        // word.
        if (w.empty()) return R::failure("'" + word + "' is not a hex byte");
        // With all digits checked here, hex_value cannot return -1 in the conversions below.
        for (char c : w)
            if (hex_value(c) < 0) return R::failure("'" + word + "' is not a hex byte");
        if (w.size() == 1) {
            out.push_back(static_cast<std::uint8_t>(hex_value(w[0])));
            continue;
        }
        if (w.size() % 2 != 0) return R::failure("'" + word + "' has an odd number of hex digits");
        for (std::size_t i = 0; i < w.size(); i += 2)
            out.push_back(static_cast<std::uint8_t>(hex_value(w[i]) * 16 + hex_value(w[i + 1])));
    }
    return R::success(std::move(out));
}

result<std::uint32_t> parse_number(std::string_view word, std::uint32_t max) {
    using R = result<std::uint32_t>;
    std::string_view digits = word;
    int base = 10;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    // 64 bits wide, so that 4294967296 still parses and is reported as out of range, not as no
    // number.
    std::uint64_t v = 0;
    const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    // from_chars stops at the first character it cannot use, so p short of the end rejects 12x; a
    // minus sign is not accepted for an unsigned type.
    if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size())
        return R::failure("'" + std::string(word) + "' is not a number");
    if (v > max)
        return R::failure("'" + std::string(word) + "' is out of range (at most " +
                          std::to_string(max) + ")");
    return R::success(static_cast<std::uint32_t>(v));
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    std::string s;
    s.reserve(bytes.size() * 3);
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        if (i) s += ' ';
        s += buf;
    }
    return s;
}

// Unprintable bytes get two hex digits each time, so decode_escapes reads the text back to the
// same bytes: 0x01 followed by a becomes \x01a, where the a cannot be taken for a further digit.
std::string to_escaped(std::span<const std::uint8_t> bytes) {
    std::string s;
    char buf[8];
    for (std::uint8_t b : bytes) {
        switch (b) {
        case '\n':
            s += "\\n";
            break;
        case '\r':
            s += "\\r";
            break;
        case '\t':
            s += "\\t";
            break;
        case '\\':
            s += "\\\\";
            break;
        case '"':
            s += "\\\"";
            break;
        default:
            if (b >= 0x20 && b < 0x7F) {
                s += static_cast<char>(b);
            } else {
                std::snprintf(buf, sizeof buf, "\\x%02x", b);
                s += buf;
            }
        }
    }
    return s;
}

} // namespace mk::sim
