// Test helpers for screen contents: rows of the text screen as strings, and
// byte strings written the way the Dragon sends them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/text_screen.hpp"

namespace mk::test {

// Row r (1-based) of the screen as characters, trailing blanks removed.
inline std::string row_text(const text_screen& s, int r) {
    std::string out;
    for (int c = 0; c < s.width(); ++c)
        out += static_cast<char>(s.at(c, r - 1).ch);
    const auto end = out.find_last_not_of(' ');
    out.erase(end == std::string::npos ? 0 : end + 1);
    return out;
}

// Rows first..last (1-based) of the screen.
inline std::vector<std::string> rows(const text_screen& s, int first, int last) {
    std::vector<std::string> out;
    for (int r = first; r <= last; ++r)
        out.push_back(row_text(s, r));
    return out;
}

// Attribute of the cell at 1-based column x, row y.
inline int attr_at(const text_screen& s, int x, int y) {
    return s.at(x - 1, y - 1).attr;
}

// Fills every row with a letter of its own ('a' + row - 1) across the width,
// so scrolls and erases show which rows moved or were cleared.
inline void fill_rows(text_screen& s) {
    for (int r = 0; r < s.height(); ++r)
        for (int c = 0; c < s.width(); ++c)
            s.set(c, r, cell{static_cast<std::uint8_t>('a' + r % 26), 0x07});
}

inline std::string letters(char c, int n) {
    return std::string(static_cast<std::size_t>(n), c);
}

inline std::vector<std::uint8_t> bytes_of(std::string_view s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

} // namespace mk::test
