// The read-only parameter view: every field inside what arrived is read
// big-endian, every field that reaches past it is absent.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/packet_view.hpp"

namespace mk {
namespace {

// A field of several bytes is absent as a whole once one of its bytes lies past the fifth; there
// is no partial value. The 0xEE tail is real memory, so a read beyond the packet's length shows up
// as a wrong value.
TEST(packet_view, reads_stop_at_the_bytes_that_arrived) {
    // A bigger buffer whose tail did not arrive: only its first five bytes are the packet's.
    const std::vector<std::uint8_t> buffer = {0x01, 0x02, 0x03, 0x04, 0x05, 0xEE, 0xEE, 0xEE};
    const packet_view view({buffer.data(), 5});
    struct field_case {
        const char* what;
        std::optional<std::uint32_t> got;
        std::optional<std::uint32_t> expected;
    };
    // Offsets count from 0, high byte first: word(3) joins 0x04 and 0x05 into 0x0405, and
    // long_word(1) takes offsets 1 to 4. long_word(2) would need offset 5, so it is absent
    // although three of its bytes arrived.
    const field_case cases[] = {
        {"first byte", view.byte(0), 0x01},
        {"last byte", view.byte(4), 0x05},
        {"byte past the end", view.byte(5), std::nullopt},
        {"word inside", view.word(3), 0x0405},
        {"word across the end", view.word(4), std::nullopt},
        {"word far past the end", view.word(200), std::nullopt},
        {"long inside", view.long_word(1), 0x02030405},
        {"long across the end", view.long_word(2), std::nullopt},
        {"long at the end", view.long_word(5), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_EQ(view.size(), 5u);
    EXPECT_TRUE(view.has(5));
    EXPECT_FALSE(view.has(6));
    // From offset 3 there are 5 - 3 = 2 bytes left. An offset at the end or beyond gives an empty
    // span, so 9 must not make the remaining length wrap round.
    EXPECT_EQ(view.from(3).size(), 2u);
    EXPECT_EQ(view.from(3)[0], 0x04);
    EXPECT_TRUE(view.from(5).empty());
    EXPECT_TRUE(view.from(9).empty());
}

std::string as_text(std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Fields by layout entry: typed as their kind, absent past what arrived,
// texts cut at their terminator.
TEST(packet_view, fields_by_layout_entry) {
    const std::vector<std::uint8_t> seek = {0xFE, 0x00, 0x01, 0x00, 0x00};
    const packet_view whole(seek);
    // The byte 0xFE is -2 through field, which keeps the entry's signed type, and 254 through
    // number, which is unsigned.
    EXPECT_EQ(whole.field(layout::seek_file::fcb), std::optional<std::int8_t>(-2));
    EXPECT_EQ(whole.field(layout::seek_file::file_posn), std::optional<std::uint32_t>(65536));
    EXPECT_EQ(whole.number(layout::seek_file::fcb), std::optional<std::uint32_t>(0xFE));
    // file_posn takes offsets 1 to 4, so losing the last byte drops it whole, while fcb at offset
    // 0 still reads.
    const packet_view short_one({seek.data(), 4});
    EXPECT_EQ(short_one.field(layout::seek_file::fcb), std::optional<std::int8_t>(-2));
    EXPECT_EQ(short_one.field(layout::seek_file::file_posn), std::nullopt);
    EXPECT_EQ(short_one.number(layout::seek_file::file_posn), std::nullopt);
    const packet_view none({seek.data(), 0});
    EXPECT_EQ(none.field(layout::seek_file::fcb), std::nullopt);

    struct text_case {
        const char* what;
        std::string params;
        std::string name;    // create_file's name, from offset 1
        std::string command; // run_command's line, from offset 0
    };
    // The mode byte is a literal of its own because the hex escape would otherwise swallow the A
    // and B after it. The explicit length 5 keeps the zero byte and the C behind it, which a plain
    // C string would lose.
    const text_case cases[] = {
        {"CR ends a name, not a line",
         "\x02"
         "AB\rC",
         "AB",
         "\x02"
         "AB\rC"},
        {"a zero byte ends both",
         std::string("\x02"
                     "AB\0C",
                     5),
         "AB",
         "\x02"
         "AB"},
        {"no terminator: to the end",
         "\x02"
         "AB",
         "AB",
         "\x02"
         "AB"},
        {"only the mode: an empty name", "\x02", "", "\x02"},
        {"nothing at all", "", "", ""},
    };
    for (const text_case& c : cases) {
        const std::vector<std::uint8_t> bytes(c.params.begin(), c.params.end());
        const packet_view view(bytes);
        EXPECT_EQ(as_text(view.field(layout::create_file::name)), c.name) << c.what;
        EXPECT_EQ(as_text(view.text(layout::create_file::name)), c.name) << c.what;
        EXPECT_EQ(as_text(view.field(layout::run_command::command_string)), c.command) << c.what;
    }
}

} // namespace
} // namespace mk
