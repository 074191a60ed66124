// Terminal text fed as runs gives the screen that feeding each byte gives:
// the console's stretches of glyphs (wrapping, scrolling, controls), the
// VT100 and GO51 emulations with sequences inside and across runs, cut into
// runs at every offset.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "emulation_fixture.hpp"

namespace mk {
namespace {

struct run_case {
    const char* name;
    std::uint8_t emulation;
    std::string bytes;
};

// The whole screen, the cursor and the attribute, for comparing.
std::string snapshot(const test::emulation_fixture& f) {
    std::string s;
    for (int r = 0; r < f.screen.height(); ++r)
        for (int c = 0; c < f.screen.width(); ++c) {
            s += static_cast<char>(f.screen.at(c, r).ch);
            s += static_cast<char>(f.screen.at(c, r).attr);
        }
    return s + "@" + std::to_string(f.con.cursor_column()) + "," +
           std::to_string(f.con.cursor_row()) + "/" + std::to_string(f.con.attribute());
}

void feed_runs(test::emulation_fixture& f, const std::string& s, std::size_t cut) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(s.data());
    f.out.output_text_run(std::span<const std::uint8_t>(b, cut));
    f.out.output_text_run(std::span<const std::uint8_t>(b + cut, s.size() - cut));
}

const run_case run_cases[] = {
    {"plain text wrapping at the edge", 0, std::string(150, 'w') + "\r\nnext\bX\a"},
    {"plain text scrolling the screen", 0, std::string(30, 'x') + std::string(26, '\n') + "end"},
    {"VT100 moves, colours and erases", 1,
     "ab\x1b[5;10Hcd\x1b[1;31mred\x1b[0m\x1b[2Kline\x1b[Jx\ty\x0bz\x1b[3D!"},
    {"VT100 scrolling region", 1, "\x1b[2;5r\x1b[5;1H" + std::string(6, '\n') + "in region"},
    {"GO51 sequences", 2,
     "top\x1b"
     "A\x1b"
     "Bx\x0c"
     "cleared\x1b"
     "K\x0b"
     "v" +
         std::string(90, 'g')},
};

TEST(text_runs, runs_give_the_screen_of_single_bytes_at_every_cut) {
    for (const run_case& c : run_cases) {
        test::emulation_fixture bytes(c.emulation, true);
        bytes.feed(c.bytes);
        const std::string expected = snapshot(bytes);
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            test::emulation_fixture runs(c.emulation, true);
            feed_runs(runs, c.bytes, cut);
            ASSERT_EQ(snapshot(runs), expected) << c.name << ", cut at " << cut;
        }
    }
}

} // namespace
} // namespace mk
