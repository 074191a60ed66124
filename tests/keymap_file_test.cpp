// Key map files: a round trip of all 300 bytes, a short file replacing only
// the start, a long file read no further than 300 bytes; the shipped key maps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "keyboard/keymap_file.hpp"
#include "platform/host/user_file.hpp"
#include "temp_dir.hpp"
#include "ui/shipped_files.hpp"

namespace mk {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A key map file's place, in a directory of its own.
struct temp_file {
    test::temp_dir dir{"mk_keymap"};
    fs::path path = dir / "keys.kmp";
};

// Fills the map through a pointer to its first byte, treating the three-dimensional array as one
// run of size_bytes bytes. Values wrap at 256: byte 36 is 253 and byte 37 is 260 - 256 = 4. Since
// 7 is odd, a value comes back only after 256 bytes, so a shifted or missing byte shows up in a
// comparison.
keymap_type patterned() {
    keymap_type m;
    auto* b = &m.keys[0][0][0];
    for (std::size_t i = 0; i < keymap_type::size_bytes; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return m;
}

TEST(keymap_file, round_trip_restores_all_300_bytes) {
    temp_file f;
    const keymap_type saved = patterned();
    {
        // The inner scope ends the handle's life before the file is measured and read back; bytes
        // still waiting in a buffer would not count in file_size.
        file_handle out = open_user_file(f.path.string(), "wb");
        ASSERT_TRUE(out);
        EXPECT_TRUE(save_keymap_file(out.get(), saved));
    }
    EXPECT_EQ(fs::file_size(f.path), 300u);
    keymap_type loaded{};
    file_handle in = open_user_file(f.path.string(), "rb");
    ASSERT_TRUE(in);
    EXPECT_EQ(load_keymap_file(in.get(), loaded), 300u);
    EXPECT_EQ(std::memcmp(&loaded.keys, &saved.keys, 300), 0);
}

TEST(keymap_file, a_short_file_replaces_the_start_and_a_long_one_stops_at_300) {
    temp_file f;
    std::ofstream(f.path, std::ios::binary) << std::string(100, '\x1b');
    keymap_type map = patterned();
    file_handle in = open_user_file(f.path.string(), "rb");
    ASSERT_TRUE(in);
    EXPECT_EQ(load_keymap_file(in.get(), map), 100u);
    // Offset 99 (100 x 0 + 4 x 24 + 3), the last byte the file supplies. The next check looks at
    // offset 100, the first one it does not, where the pattern left 189.
    EXPECT_EQ(map.keys[0][24][3], 0x1B) << "the normal state of every key";
    EXPECT_EQ(map.keys[1][0][0], patterned().keys[1][0][0]) << "Shift codes kept";

    std::ofstream(f.path, std::ios::binary | std::ios::trunc) << std::string(1000, 'x');
    in = open_user_file(f.path.string(), "rb");
    ASSERT_TRUE(in);
    EXPECT_EQ(load_keymap_file(in.get(), map), 300u);
    // Offset 299, the last byte of the map: 200 + 96 + 3.
    EXPECT_EQ(map.keys[2][24][3], 'x');
}

TEST(keymap_file, the_shipped_key_maps_hold_their_codes) {
    // An unknown name gives an empty span, so the size assertions below stop the test before
    // anything is indexed.
    auto find = [](const char* name) -> std::span<const unsigned char> {
        for (const shipped_file& s : shipped_files())
            if (std::string(s.name) == name) return s.bytes;
        return {};
    };
    const auto vt100 = find("vt100.kmp");
    const auto dragon = find("dragon.kmp");
    ASSERT_EQ(vt100.size(), 300u);
    ASSERT_EQ(dragon.size(), 300u);
    // Key 20 is Up Arrow: byte 100 x state + 4 x key + slot.
    EXPECT_EQ(std::string(vt100.begin() + 80, vt100.begin() + 84), "\x1b[A\0"s);
    // The s suffix keeps the written NUL, so four bytes are compared, not three.
    EXPECT_EQ(std::string(vt100.begin() + 0, vt100.begin() + 4), "\x1bOP\0"s) << "F1";
    // Offsets 80, 84, 88 and 92 are slot 0 of keys 20 to 23 in state 0.
    EXPECT_EQ(dragon[80], 94) << "Up";
    EXPECT_EQ(dragon[84], 10) << "Down";
    EXPECT_EQ(dragon[88], 8) << "Left";
    EXPECT_EQ(dragon[92], 9) << "Right";
}

} // namespace
} // namespace mk
