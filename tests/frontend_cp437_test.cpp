// The CP437 glyph table and its reverse lookup.
#include <gtest/gtest.h>

#include <set>

#include "platform/frontend/cp437.hpp"

namespace mk {
namespace {

// Checks the mapping between CP437 bytes and Unicode in both directions: to_unicode against
// samples of the table, from_unicode by sending all 256 bytes there and back, and glyph for byte
// 0, the case where what is drawn differs from the code. Characters outside the set must give no
// byte at all.
struct glyph_case {
    std::uint8_t byte;
    char32_t code;
};

TEST(frontend_cp437, known_glyphs) {
    const glyph_case cases[] = {
        {0x01, U'☺'}, {0x02, U'☻'},      {0x03, U'♥'}, {0x07, U'•'}, {0x0A, U'◙'}, {0x0D, U'♪'},
        {0x10, U'►'}, {0x13, U'‼'},      {0x14, U'¶'}, {0x1B, U'←'}, {0x1F, U'▼'}, {0x20, U' '},
        {0x41, U'A'}, {0x7E, U'~'},      {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'}, {0x9F, U'ƒ'},
        {0xA9, U'⌐'}, {0xB0, U'░'},      {0xB3, U'│'}, {0xC9, U'╔'}, {0xDB, U'█'}, {0xDF, U'▀'},
        {0xE0, U'α'}, {0xE1, U'ß'},      {0xE6, U'µ'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFC, U'ⁿ'},
        {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<std::uint32_t>(cp437::to_unicode(c.byte)),
                  static_cast<std::uint32_t>(c.code))
            << "byte 0x" << std::hex << int(c.byte);
}

TEST(frontend_cp437, nul_draws_blank_but_keeps_its_own_code) {
    // A terminal can't draw code point 0, so glyph gives a space, while to_unicode keeps 0 and
    // thereby stays reversible.
    EXPECT_EQ(static_cast<std::uint32_t>(cp437::glyph(0x00)), 0x20u);
    EXPECT_EQ(static_cast<std::uint32_t>(cp437::to_unicode(0x00)), 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(cp437::glyph(0x01)), 0x263Au);
}

TEST(frontend_cp437, table_is_one_to_one_and_round_trips) {
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        const char32_t u = cp437::to_unicode(static_cast<std::uint8_t>(b));
        // insert reports false for a code point already seen; two bytes sharing one could not both
        // come back.
        EXPECT_TRUE(seen.insert(u).second)
            << "byte " << b << " repeats U+" << std::hex << static_cast<std::uint32_t>(u);
        const auto back = cp437::from_unicode(u);
        ASSERT_TRUE(back.has_value()) << "byte " << b;
        EXPECT_EQ(*back, b);
        // Control glyphs must be printable code points, never C0/C1 controls.
        if (b != 0) {
            EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << "byte " << b;
        }
    }
}

TEST(frontend_cp437, characters_outside_the_set) {
    EXPECT_FALSE(cp437::from_unicode(U'À').has_value());
    EXPECT_FALSE(cp437::from_unicode(U'€').has_value());
    // The argument is a code point, not a byte: byte 0x85 exists in CP437, but U+0085 is not its
    // character.
    EXPECT_FALSE(cp437::from_unicode(0x85).has_value()); // C1 control
    // Byte 0xE1 maps to the German sharp s, so beta is an extra that works in this direction only.
    EXPECT_EQ(cp437::from_unicode(U'β'), std::optional<std::uint8_t>(0xE1));
    EXPECT_EQ(cp437::from_unicode(U'é'), std::optional<std::uint8_t>(0x82));
}

} // namespace
} // namespace mk
