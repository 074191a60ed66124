// The Alt combinations of the PC's typing keys.
#include "platform/frontend/pc_scan_codes.hpp"

namespace mk {

namespace {

// Alt+letter, A to Z.
constexpr std::array<std::uint8_t, 26> alt_letters = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

} // namespace

std::optional<std::uint8_t> alt_scan_code(int c) {
    // Both cases index the same table from their own first letter, so 'a' and 'A' give 0x1E.
    if (c >= 'a' && c <= 'z') return alt_letters[static_cast<std::size_t>(c - 'a')];
    if (c >= 'A' && c <= 'Z') return alt_letters[static_cast<std::size_t>(c - 'A')];
    // The digit codes run in keyboard order, '1' 0x78 to '9' 0x80, with '0' after '9' at 0x81;
    // that is why '0' has a case of its own.
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x78 + (c - '1'));
    switch (c) {
    case '0':
        return 0x81;
    case '-':
        return 0x82;
    case '=':
        return 0x83;
    case '[':
        return 0x1A;
    case ']':
        return 0x1B;
    case ';':
        return 0x27;
    case '\'':
        return 0x28;
    case '`':
        return 0x29;
    case '\\':
        return 0x2B;
    case ',':
        return 0x33;
    case '.':
        return 0x34;
    case '/':
        return 0x35;
    case 13:
        return pc_scan::alt_enter;
    case 9:
        return pc_scan::alt_tab;
    case 8: // Alt+BackSpace, whichever byte it sends
    case 127:
        return pc_scan::alt_backspace;
    // Characters typed with Shift, such as '+' or '?', end here too: only the unshifted
    // punctuation has cases.
    default:
        return std::nullopt;
    }
}

} // namespace mk
