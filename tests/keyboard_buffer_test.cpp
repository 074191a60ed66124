// The keyboard buffer's chunking and the priority of its three sources.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <vector>

#include "keyboard/keyboard_buffer.hpp"

namespace mk {
namespace {

// Bytes that count up from first and wrap from 255 to 0, so a chunk that is lost, repeated or out
// of place changes the values and not just the length.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t first = 0) {
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

// An anonymous file holding the bytes, positioned at its start.
std::FILE* file_with(const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return nullptr;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// One collection, as the request handler makes it.
std::vector<std::uint8_t> collect(keyboard_buffer& kb) {
    // No collection can give a count this high, so a call that leaves the count unwritten fails
    // the check on 255 below.
    std::uint16_t n = 0xBEEF;
    const std::uint8_t* p = kb.get_keyboard_buffer(&n);
    EXPECT_LE(n, 255);
    if (n > 0) {
        EXPECT_NE(p, nullptr);
    }
    // The bytes are copied out at once, so the result does not depend on what the buffer does with
    // its storage later. Null gives an empty vector.
    return p == nullptr ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(p, p + n);
}

// A source of size bytes and the sizes of the collections that must drain it, in order. The chunks
// add up to size; for an import the last one may be 0.
struct chunk_case {
    std::size_t size;
    std::vector<std::size_t> chunks;
};

TEST(keyboard_buffer, paste_is_handed_over_in_chunks_of_255) {
    // 600 bytes go as 255 + 255 + 90. Exactly 255 bytes take one collection, with no empty one
    // after it, unlike an import of a multiple of 255.
    const chunk_case cases[] = {{600, {255, 255, 90}}, {255, {255}}, {256, {255, 1}}, {1, {1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "paste of " << c.size << " bytes");
        keyboard_buffer kb;
        const auto text = pattern(c.size);
        kb.paste_clipboard(text.data(), static_cast<int>(text.size()));
        std::vector<std::uint8_t> received;
        for (std::size_t want : c.chunks) {
            ASSERT_TRUE(kb.pasting());
            const auto chunk = collect(kb);
            EXPECT_EQ(chunk.size(), want);
            received.insert(received.end(), chunk.begin(), chunk.end());
        }
        // The paste ends with the collection that takes its last byte, not at the next request.
        EXPECT_FALSE(kb.pasting());
        EXPECT_EQ(received, text);
        std::uint16_t n = 0xBEEF;
        // With no source left the call returns null and still writes the count, here 0 over
        // 0xBEEF.
        EXPECT_EQ(kb.get_keyboard_buffer(&n), nullptr);
        EXPECT_EQ(n, 0);
    }
}

TEST(keyboard_buffer, paste_keeps_its_own_copy_and_a_new_paste_replaces_it) {
    keyboard_buffer kb;
    auto clip = pattern(300);
    kb.paste_clipboard(clip.data(), static_cast<int>(clip.size()));
    const auto first = collect(kb);
    // The clipboard is replaced (a later Copy) before the rest is fetched.
    std::fill(clip.begin(), clip.end(), 0xEE);
    const auto second = collect(kb);
    EXPECT_EQ(first, pattern(255));
    // The rest of the 300 bytes starts at offset 255, so it reads 255, 0, 1 and so on up to 43. A
    // 0xEE here would mean that the paste still read the caller's memory.
    EXPECT_EQ(second, pattern(45, 255));

    const auto a = pattern(300, 1);
    const auto b = pattern(10, 100);
    kb.paste_clipboard(a.data(), 300);
    collect(kb);
    // The first paste has 45 bytes left at this point. They are dropped, and the new paste starts
    // at its own first byte.
    kb.paste_clipboard(b.data(), 10);
    EXPECT_EQ(collect(kb), b);
    EXPECT_FALSE(kb.pasting());
}

TEST(keyboard_buffer, empty_or_missing_clipboard_starts_no_paste) {
    const std::uint8_t text[] = {'x'};
    // Null with a size of 5 and real data with a size of -1 count as no clipboard, just as a size
    // of 0 does.
    struct {
        const std::uint8_t* data;
        int size;
    } cases[] = {{nullptr, 0}, {nullptr, 5}, {text, 0}, {text, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << (c.data ? " data" : " null"));
        keyboard_buffer kb;
        // Keys wait behind a paste, so this one can only come out first if neither the old nor the
        // new paste is left in front of it.
        kb.append('k');
        const auto old = pattern(20);
        kb.paste_clipboard(old.data(), 20); // a pending paste is dropped too
        kb.paste_clipboard(c.data, c.size);
        EXPECT_FALSE(kb.pasting());
        EXPECT_EQ(collect(kb), std::vector<std::uint8_t>{'k'});
    }
}

TEST(keyboard_buffer, import_ends_at_the_first_short_read) {
    // A full chunk of 255 does not show that the file has ended, so 510 bytes need a third, empty
    // collection. 300 bytes end with the short chunk of 45, and an empty file still takes one
    // collection of 0.
    const chunk_case cases[] = {{510, {255, 255, 0}}, {300, {255, 45}}, {0, {0}}, {254, {254}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "file of " << c.size << " bytes");
        keyboard_buffer kb;
        const auto content = pattern(c.size, 7);
        std::FILE* f = file_with(content);
        ASSERT_NE(f, nullptr);
        // The file is handed over here; the test does not close it itself.
        kb.start_import(f);
        std::vector<std::uint8_t> received;
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            ASSERT_TRUE(kb.importing()) << "closed before request " << i + 1;
            std::uint16_t n = 0xBEEF;
            const std::uint8_t* p = kb.get_keyboard_buffer(&n);
            // Even an empty last chunk comes from the import buffer.
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(n, c.chunks[i]);
            received.insert(received.end(), p, p + n);
        }
        EXPECT_FALSE(kb.importing());
        EXPECT_EQ(received, content);
    }
}

TEST(keyboard_buffer, a_new_import_replaces_the_running_one) {
    keyboard_buffer kb;
    kb.start_import(file_with(pattern(600, 0)));
    collect(kb);
    kb.start_import(file_with(pattern(10, 50)));
    // Ten bytes are a short read, so this one collection also ends the import. The 345 bytes left
    // of the first file never appear.
    EXPECT_EQ(collect(kb), pattern(10, 50));
    EXPECT_FALSE(kb.importing());

    // An import dialog that opened nothing still ends the running import.
    kb.start_import(file_with(pattern(600, 0)));
    collect(kb);
    kb.start_import(nullptr);
    EXPECT_FALSE(kb.importing());
    kb.append('z');
    EXPECT_EQ(collect(kb), std::vector<std::uint8_t>{'z'});
}

TEST(keyboard_buffer, sources_are_served_import_then_paste_then_keys_never_mixed) {
    keyboard_buffer kb;
    kb.append('a');
    kb.append('b');
    const auto clip = pattern(3, 'P');
    kb.paste_clipboard(clip.data(), 3);
    kb.start_import(file_with(pattern(2, 'I')));
    kb.append('c'); // typed while the others run: waits
    // Two bytes would leave plenty of room in the chunk, yet nothing from the paste or the keys is
    // added: a collection draws on one source only.
    EXPECT_EQ(collect(kb), pattern(2, 'I'));
    EXPECT_EQ(collect(kb), clip);
    // The keys typed before and during the other two sources come out together, in typing order.
    EXPECT_EQ(collect(kb), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(kb.keyb_write(), 0);
    EXPECT_TRUE(collect(kb).empty());
}

TEST(keyboard_buffer, keys_beyond_255_bytes_are_dropped) {
    // An entry is added byte by byte, not as a whole: with 254 bytes queued, the 1 takes the last
    // place and the 2 and 3 are lost. Zero bytes take no place, so 252 queued bytes and {0, 0, 4,
    // 5} make 254.
    struct {
        int filled;
        std::array<std::uint8_t, 4> entry;
        std::uint16_t expected_fill;
        std::uint8_t expected_last;
    } cases[] = {
        {254, {1, 2, 3, 0}, 255, 1},    // one fits, two dropped
        {255, {1, 0, 0, 0}, 255, 0xAA}, // full: dropped
        {0, {27, 0, 65, 0}, 2, 65},     // zero bytes are skipped
        {252, {0, 0, 4, 5}, 254, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.filled << " bytes queued");
        keyboard_buffer kb;
        for (int i = 0; i < c.filled; ++i)
            kb.append(0xAA);
        kb.append_entry(c.entry);
        EXPECT_EQ(kb.keyb_write(), c.expected_fill);
        kb.append(0x99); // dropped when full
        const auto all = collect(kb);
        ASSERT_FALSE(all.empty());
        const bool was_full = c.expected_fill == 255;
        // The 0x99 adds one byte wherever there was room: a fill of 2 gives 3 bytes, a fill of 255
        // stays at 255.
        EXPECT_EQ(all.size(), was_full ? 255u : c.expected_fill + 1u);
        // The index counts from the fill before the 0x99, so it finds the last byte the entry
        // left: for {27, 0, 65, 0} that is index 1, the 65.
        EXPECT_EQ(all[c.expected_fill - 1], c.expected_last);
    }
}

} // namespace
} // namespace mk
