// The reply helpers: big-endian numbers and blocks, as the Dragon expects them.
#include <gtest/gtest.h>

#include "core/message_io.hpp"
#include "link/memory_link.hpp"

namespace mk {
namespace {

TEST(message_io, fetch_decodes_big_endian) {
    const std::uint8_t w[] = {0x01, 0x02};
    const std::uint8_t l[] = {0x00, 0x01, 0x00, 0x02};
    // The highest value shows that the top byte keeps all its bits and that the result stays
    // unsigned.
    const std::uint8_t max[] = {0xFF, 0xFF, 0xFF, 0xFF};
    // Each byte counts 256 times the one after it: 1 * 256 + 2 = 258, and 1 * 65536 + 2 = 65538.
    EXPECT_EQ(message_io::fetch_word(w), 258);
    EXPECT_EQ(message_io::fetch_long(l), 65538u);
    EXPECT_EQ(message_io::fetch_long(max), 0xFFFFFFFFu);
}

TEST(message_io, writes_header_numbers_and_blocks_in_order) {
    memory_link link;
    message_io io(link);
    io.output_message();
    io.write_word(258);
    io.write_long(65538);
    const std::uint8_t block[] = {7, 8, 9};
    io.transfer_output_buffer(3, block);
    // A length of zero adds nothing: the expected output ends with the 9 of the block before it.
    io.transfer_output_buffer(0, block);
    EXPECT_EQ(link.output(), (std::vector<std::uint8_t>{0xAA, 0xFF, 0xFF, 0x01, 0x02, 0x00, 0x01,
                                                        0x00, 0x02, 7, 8, 9}));
}

TEST(message_io, buffer_input_reads_exactly_the_length) {
    memory_link link;
    link.feed({1, 2, 3, 4});
    message_io io(link);
    // Zeroed first, so that buf[3] still at 0 shows the fourth byte was not stored; it stays
    // waiting in the link.
    std::uint8_t buf[4] = {};
    io.buffer_input_data(3, buf);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[2], 3);
    EXPECT_EQ(buf[3], 0);
    EXPECT_EQ(link.pending_input(), 1u);
    EXPECT_FALSE(io.broken());
}

} // namespace
} // namespace mk
