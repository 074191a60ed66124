// The read-only parameter view: every field inside what arrived is read
// big-endian, every field that reaches past it is absent.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/packet_view.hpp"

namespace mk {
namespace {

TEST(packet_view, reads_stop_at_the_bytes_that_arrived) {
    // A bigger buffer whose tail did not arrive: only its first five bytes are the packet's.
    const std::vector<std::uint8_t> buffer = {0x01, 0x02, 0x03, 0x04, 0x05, 0xEE, 0xEE, 0xEE};
    const packet_view view({buffer.data(), 5});
    struct field_case {
        const char* what;
        std::optional<std::uint32_t> got;
        std::optional<std::uint32_t> expected;
    };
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
    EXPECT_EQ(view.from(3).size(), 2u);
    EXPECT_EQ(view.from(3)[0], 0x04);
    EXPECT_TRUE(view.from(5).empty());
    EXPECT_TRUE(view.from(9).empty());
}

} // namespace
} // namespace mk
