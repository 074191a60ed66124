// console-data's fonts for the tests that draw text, read once for all.
#pragma once

#include "platform/graphics/cp437_glyphs.hpp"

namespace mk::test {

inline const cp437_glyphs& console_glyphs() {
    static const cp437_glyphs glyphs = cp437_glyphs::load();
    return glyphs;
}

} // namespace mk::test
