// Host file streams and directory listings: which modes and files open, an
// update stream switching between reading and writing, line reads at the
// edge of their room, and listings that rewind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/dir_listing.hpp"
#include "platform/host/host_paths.hpp"
#include "platform/host/host_stream.hpp"
#include "temp_dir.hpp"

namespace mk {
namespace {

namespace fs = std::filesystem;

class host_stream_test : public ::testing::Test {
  protected:
    void SetUp() override { base_ = scratch_.path(); }

    std::string path(const std::string& name) const { return (base_ / name).string(); }
    void put(const std::string& name, const std::string& content) {
        std::ofstream(base_ / name, std::ios::binary) << content;
    }
    std::string get(const std::string& name) const {
        std::ifstream in(base_ / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    test::temp_dir scratch_{"mk_hstream"};
    fs::path base_;
};

TEST_F(host_stream_test, opens_only_with_the_four_binary_modes) {
    struct row {
        const char* mode;
        bool opens;
        const char* content_after; // of a file that held "old"
    };
    const row rows[] = {
        {"rb", true, "old"}, {"r+b", true, "old"},    {"wb", true, ""},     {"w+b", true, ""},
        {"r", false, "old"}, {"w", false, "old"},     {"ab", false, "old"}, {"rb+", false, "old"},
        {"", false, "old"},  {nullptr, false, "old"},
    };
    for (const row& r : rows) {
        put("f", "old");
        host_stream s;
        EXPECT_EQ(s.open(path("f"), r.mode), r.opens) << (r.mode ? r.mode : "null");
        EXPECT_EQ(s.is_open(), r.opens);
        s.close();
        EXPECT_EQ(get("f"), r.content_after) << (r.mode ? r.mode : "null");
    }
}

TEST_F(host_stream_test, only_the_w_modes_create) {
    host_stream s;
    EXPECT_FALSE(s.open(path("none"), "rb"));
    EXPECT_FALSE(s.open(path("none"), "r+b"));
    EXPECT_FALSE(fs::exists(base_ / "none"));
    EXPECT_TRUE(s.open(path("none"), "w+b"));
    EXPECT_TRUE(fs::is_regular_file(base_ / "none"));
    EXPECT_FALSE(s.open(base_.string(), "rb")); // a directory
    EXPECT_FALSE(s.is_open());
}

TEST_F(host_stream_test, an_update_stream_switches_between_reading_and_writing_in_place) {
    put("f", "abcdef");
    host_stream s;
    ASSERT_TRUE(s.open(path("f"), "r+b"));
    std::uint8_t buf[8] = {};
    ASSERT_EQ(s.read(buf, 2), 2u);
    ASSERT_EQ(s.write(reinterpret_cast<const std::uint8_t*>("XY"), 2), 2u);
    ASSERT_EQ(s.read(buf, 1), 1u);
    EXPECT_EQ(buf[0], 'e');
    EXPECT_EQ(s.position(), 5u);
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(get("f"), "abXYef");
}

// Large blocks go to the descriptor itself, small ones through the stream's
// buffer; mixed with reads, line reads and seeks on one update stream, the
// file and the position must stay what a plain buffered stream gives.
TEST_F(host_stream_test, large_and_small_writes_mixed_with_reads_keep_one_position) {
    const std::size_t big = host_stream::direct_write_size;
    put("f", std::string(3 * big, '.') + "line one\nrest");
    std::string model = get("f");
    host_stream s;
    ASSERT_TRUE(s.open(path("f"), "r+b"));
    std::uint64_t at = 0;
    struct step {
        char op;       // r read, w write, l line read, s seek
        std::size_t n; // bytes to read or write, room of a line read, seek target
        char fill;     // the byte a write writes
    };
    const step steps[] = {
        {'r', 10, 0},        {'w', big, 'A'}, {'r', 5, 0},     {'w', 3, 'b'},
        {'w', big + 1, 'C'}, {'w', 7, 'd'},   {'s', 1, 0},     {'w', 2 * big, 'E'},
        {'r', big, 0},       {'l', 40, 0},    {'w', big, 'F'}, {'s', 3 * big, 0},
        {'l', 40, 0},        {'w', big, 'G'}, {'r', 4, 0},
    };
    std::vector<std::uint8_t> buf(4 * big);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const step& st = steps[i];
        if (st.op == 'w') {
            const std::vector<std::uint8_t> data(st.n, static_cast<std::uint8_t>(st.fill));
            ASSERT_EQ(s.write(data.data(), data.size()), st.n) << "step " << i;
            if (model.size() < at + st.n) model.resize(at + st.n);
            model.replace(at, st.n, std::string(st.n, st.fill));
            at += st.n;
        } else if (st.op == 'r') {
            const std::size_t expect = std::min(st.n, model.size() - at);
            ASSERT_EQ(s.read(buf.data(), st.n), expect) << "step " << i;
            EXPECT_EQ(std::string(buf.begin(), buf.begin() + static_cast<long>(expect)),
                      model.substr(at, expect))
                << "step " << i;
            at += expect;
        } else if (st.op == 'l') {
            const std::size_t end = model.find('\n', at);
            const std::size_t line =
                std::min(st.n - 1, (end == std::string::npos ? model.size() : end + 1) - at);
            ASSERT_EQ(s.read_line(buf.data(), st.n), static_cast<long>(line)) << "step " << i;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data())), model.substr(at, line))
                << "step " << i;
            at += line;
        } else {
            ASSERT_TRUE(s.seek(st.n));
            at = st.n;
        }
        EXPECT_EQ(s.position(), at) << "step " << i;
    }
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(get("f"), model);
    EXPECT_EQ(s.stored_size(), model.size());
}

// A write stream over an empty file leaves it empty; over one with data, it
// cuts it to nothing, whatever the write after it.
TEST_F(host_stream_test, a_w_mode_cuts_an_existing_file_and_then_writes_large_blocks) {
    const std::size_t big = host_stream::direct_write_size;
    put("f", std::string(3 * big, 'x'));
    host_stream s;
    ASSERT_TRUE(s.open(path("f"), "wb"));
    EXPECT_EQ(get("f"), "");
    const std::vector<std::uint8_t> data(big, 'y');
    ASSERT_EQ(s.write(data.data(), data.size()), big);
    // Handed to the operating system without a flush.
    EXPECT_EQ(get("f"), std::string(big, 'y'));
    s.close();
    put("g", "");
    ASSERT_TRUE(s.open(path("g"), "w+b"));
    EXPECT_EQ(s.stored_size(), 0u);
}

TEST_F(host_stream_test, a_line_read_stops_at_its_room_and_goes_on_from_there) {
    put("f", "abcdefg\nh");
    host_stream s;
    ASSERT_TRUE(s.open(path("f"), "rb"));
    std::uint8_t buf[8] = {};
    EXPECT_EQ(s.read_line(buf, 5), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), "abcd");
    EXPECT_EQ(s.read_line(buf, 8), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), "efg\n");
    EXPECT_EQ(s.read_line(buf, 8), 1); // the last line, without LF, meets the end
    EXPECT_TRUE(s.at_end());
    EXPECT_EQ(s.read_line(buf, 8), -1);
    EXPECT_TRUE(s.at_end());
}

TEST_F(host_stream_test, sizes_count_written_bytes_and_positions_are_64_bit) {
    host_stream s;
    ASSERT_TRUE(s.open(path("f"), "w+b"));
    ASSERT_EQ(s.write(reinterpret_cast<const std::uint8_t*>("abc"), 3), 3u);
    EXPECT_EQ(s.stored_size(), 3u);
    const std::uint64_t far = std::uint64_t{5} << 32; // sparse, well past 32 bits
    ASSERT_TRUE(s.set_size(far));
    EXPECT_EQ(s.stored_size(), far);
    ASSERT_TRUE(s.seek(far - 1));
    EXPECT_EQ(s.position(), far - 1);
    std::uint8_t byte = 0xFF;
    EXPECT_EQ(s.read(&byte, 1), 1u);
    EXPECT_EQ(byte, 0);
}

TEST_F(host_stream_test, a_listing_rewinds_to_its_first_entry) {
    put("one", "");
    dir_listing listing;
    EXPECT_FALSE(listing.next().has_value()); // nothing open
    EXPECT_FALSE(listing.open(path("one")));  // a file is no directory
    ASSERT_TRUE(listing.open(base_.string()));
    const auto first = listing.next();
    ASSERT_TRUE(first.has_value());
    while (listing.next())
        ;
    listing.rewind();
    EXPECT_EQ(listing.next(), first);
}

TEST_F(host_stream_test, host_paths_remove_files_but_never_directories_that_way) {
    put("f", "");
    fs::create_directory(base_ / "d");
    fs::create_directory_symlink(base_ / "d", base_ / "link");
    host_paths paths;
    EXPECT_FALSE(paths.remove_file(path("d")));
    EXPECT_TRUE(paths.remove_file(path("link"))); // the link, not what it names
    EXPECT_TRUE(fs::is_directory(base_ / "d"));
    EXPECT_TRUE(paths.remove_file(path("f")));
    EXPECT_FALSE(paths.remove_file(path("f")));
    EXPECT_TRUE(paths.is_directory(path("d")));
    EXPECT_FALSE(paths.make_dir(path("d")));
    EXPECT_TRUE(paths.remove_dir(path("d")));
    EXPECT_FALSE(paths.is_directory(path("d")));
}

} // namespace
} // namespace mk
