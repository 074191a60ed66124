// Copied text for the desktop: CP437 to UTF-8 with Linux line ends, and the
// base64 that the terminal's clipboard sequence carries; names typed on the
// PC screen as the host's UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/frontend/desktop_text.hpp"

namespace mk {
namespace {

TEST(desktop_text, cp437_lines_become_utf8_with_lf) {
    const std::vector<std::uint8_t> text = {'a',  0x01, 0xC9, 0xCD, 0x0D, 0x0A,
                                            0xE1, 0x9C, 0x0D, 0x0A, 0x00, 'x'};
    EXPECT_EQ(cp437_to_utf8_text(text), "a\u263A\u2554\u2550\n\u00DF\u00A3\n")
        << "glyphs as Unicode, CR LF as LF, the NUL ends it";
}

TEST(desktop_text, a_typed_name_keeps_ascii_and_turns_pc_characters_into_utf8) {
    EXPECT_EQ(cp437_to_utf8_name("/tmp/\x82t\x82.txt"), "/tmp/\u00e9t\u00e9.txt");
    EXPECT_EQ(cp437_to_utf8_name("C:\\\x9a\xe1\\a\x1b\x7f"), "C:\\\u00dc\u00df\\a\x1b\x7f")
        << "control bytes and DEL stay the bytes typed";
    EXPECT_EQ(cp437_to_utf8_name(""), "");
}

TEST(desktop_text, base64_with_every_padding) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                 {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}};
    for (const auto& c : cases)
        EXPECT_EQ(base64(c.in), c.out) << '"' << c.in << '"';
}

} // namespace
} // namespace mk
