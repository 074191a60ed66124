// The emulation numbers of the settings record and request 22, and the
// contract every terminal emulation keeps: a byte it does not select, outside
// a sequence, is one its parser would write just as the console writes it
// (that is what lets a run's plain stretches go to the console at once), and
// inside a sequence every byte goes to the parser.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "config/emulation_kind.hpp"
#include "config/text_colours.hpp"
#include "display/go51_emulation.hpp"
#include "display/pass_through_emulation.hpp"
#include "display/vt100_emulation.hpp"
#include "screen_rows.hpp"

namespace mk {
namespace {

TEST(emulation_kind, numbers_of_the_record_and_request_22) {
    struct c_t {
        int code;
        std::optional<emulation_kind> kind;
    };
    const c_t cases[] = {
        {0, emulation_kind::none}, {1, emulation_kind::vt100}, {2, emulation_kind::go51},
        {3, std::nullopt},         {-1, std::nullopt},         {255, std::nullopt},
        {-32768, std::nullopt},
    };
    for (const c_t& c : cases) {
        EXPECT_EQ(emulation_kind_of(c.code), c.kind) << c.code;
        if (c.kind) {
            EXPECT_EQ(emulation_code(*c.kind), c.code) << c.code;
        }
    }
}

// A console with every row lettered and the cursor inside the window, away
// from its edges, so a move, a glyph or a scroll all show.
struct console_rig {
    text_screen screen;
    console con{screen};
    console_rig() {
        test::fill_rows(screen);
        con.gotoxy(40, 12);
    }
    std::string snapshot() const {
        std::string s;
        for (int r = 0; r < screen.height(); ++r)
            for (int c = 0; c < screen.width(); ++c) {
                s += static_cast<char>(screen.at(c, r).ch);
                s += static_cast<char>(screen.at(c, r).attr);
            }
        return s + "@" + std::to_string(con.cursor_column()) + "," +
               std::to_string(con.cursor_row()) + "/" + std::to_string(con.attribute());
    }
};

// One emulation of each kind over its own console.
struct emulation_rig : console_rig {
    std::int16_t fore = 15;
    std::int16_t back = 0;
    pass_through_emulation none{con};
    vt100_emulation vt100{con, text_colours{fore, back}};
    go51_emulation go51{con, text_colours{fore, back}};

    terminal_emulation& of(emulation_kind kind) {
        switch (kind) {
        case emulation_kind::none:
            return none;
        case emulation_kind::vt100:
            return vt100;
        case emulation_kind::go51:
            return go51;
        }
        return none;
    }
    // The byte straight to the emulation's parser, past its selection.
    void parse(emulation_kind kind, std::uint8_t b) {
        switch (kind) {
        case emulation_kind::none:
            none.feed(b);
            break;
        case emulation_kind::vt100:
            vt100.process_vt_sequence(b);
            break;
        case emulation_kind::go51:
            go51.process_go51_sequence(b);
            break;
        }
    }
};

constexpr emulation_kind every_kind[] = {emulation_kind::none, emulation_kind::vt100,
                                         emulation_kind::go51};

// What selects leaves out, the parser itself would write as the console
// does: so sending those bytes to the console, a stretch at a time, is only
// quicker, never different. A byte the parser acts on in its ground state
// but that selects misses would show here.
TEST(terminal_emulation, the_parser_writes_a_byte_not_selected_as_the_console_does) {
    for (const emulation_kind kind : every_kind) {
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            emulation_rig rig;
            terminal_emulation& e = rig.of(kind);
            ASSERT_FALSE(e.in_sequence());
            if (e.selects(byte)) continue;
            console_rig plain;
            plain.con.cprintf(byte);
            rig.parse(kind, byte);
            EXPECT_EQ(rig.snapshot(), plain.snapshot())
                << "emulation " << emulation_code(kind) << ", byte " << b;
            EXPECT_FALSE(e.in_sequence()) << "emulation " << emulation_code(kind) << ", byte " << b;
        }
    }
}

TEST(terminal_emulation, escape_starts_a_sequence_that_takes_every_byte) {
    // Inside a sequence even a byte the emulation never selects reaches the
    // parser: here a letter that ends or continues the sequence, drawn as
    // no glyph.
    struct c_t {
        emulation_kind kind;
        std::string bytes; // ESC and the bytes after it
        bool still_in_sequence;
    };
    const c_t cases[] = {
        {emulation_kind::vt100, "\x1b[", true},
        {emulation_kind::vt100, "\x1b[5", true},
        {emulation_kind::vt100, "\x1b[5C", false},
        {emulation_kind::go51,
         "\x1b"
         "A",
         true},
        {emulation_kind::go51,
         "\x1b"
         "A"
         "\x05",
         true},
        {emulation_kind::go51,
         "\x1b"
         "A"
         "\x05\x06",
         false},
    };
    for (const c_t& c : cases) {
        emulation_rig rig;
        terminal_emulation& e = rig.of(c.kind);
        const std::string before = test::row_text(rig.screen, 12);
        for (char ch : c.bytes)
            e.feed(static_cast<std::uint8_t>(ch));
        EXPECT_EQ(e.in_sequence(), c.still_in_sequence) << c.bytes.size() << " bytes";
        EXPECT_EQ(test::row_text(rig.screen, 12), before) << "no glyph written";
    }
    // The pass-through has no sequences: ESC is a glyph.
    emulation_rig rig;
    rig.none.feed(27);
    EXPECT_FALSE(rig.none.in_sequence());
    EXPECT_EQ(rig.screen.at(39, 11).ch, 27);
}

} // namespace
} // namespace mk
