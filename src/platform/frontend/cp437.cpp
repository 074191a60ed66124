// Reverse lookup of the CP437 table: a sorted copy built at compile time,
// searched by halving.
#include "platform/frontend/cp437.hpp"

#include <algorithm>
#include <utility>

namespace mk {

namespace {

struct code_to_byte {
    char32_t code = 0;
    std::uint8_t byte = 0;
};

constexpr std::array<code_to_byte, 256> sorted_by_code() {
    std::array<code_to_byte, 256> out{};
    for (int b = 0; b < 256; ++b)
        out[static_cast<std::size_t>(b)] = {cp437::table[static_cast<std::size_t>(b)],
                                            static_cast<std::uint8_t>(b)};
    std::sort(out.begin(), out.end(),
              [](const code_to_byte& a, const code_to_byte& b) { return a.code < b.code; });
    return out;
}

constexpr std::array<code_to_byte, 256> by_code = sorted_by_code();

// Characters that are not in the table but look like one of its glyphs.
constexpr std::array<code_to_byte, 4> look_alikes = {{
    {0x03B2, 0xE1}, // Greek small beta -> sharp s (drawn as beta on a PC)
    {0x03BC, 0xE6}, // Greek small mu -> micro sign
    {0x2126, 0xEA}, // ohm sign -> Greek capital omega
    {0x2205, 0xED}, // empty set -> Greek small phi
}};

} // namespace

std::optional<std::uint8_t> cp437::from_unicode(char32_t u) {
    if (u >= 0x20 && u < 0x7F) return static_cast<std::uint8_t>(u);
    const auto it = std::lower_bound(by_code.begin(), by_code.end(), u,
                                     [](const code_to_byte& e, char32_t c) { return e.code < c; });
    if (it != by_code.end() && it->code == u) return it->byte;
    for (const auto& e : look_alikes)
        if (e.code == u) return e.byte;
    return std::nullopt;
}

} // namespace mk
