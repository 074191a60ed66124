// The check over damaged and hostile images: each kind of damage is found
// and named in one line, the map's and the entries' faults are mended by the repair, and
// reading such an image gives an error, never a crash, a hang or a write.
#include <gtest/gtest.h>

#include <functional>

#include "rbf/byte_order.hpp"
#include "rbf/dir_entry.hpp"
#include "rbf_fixture.hpp"

namespace mk::rbf {
namespace {

using testing::bytes;
using testing::memory_disk;
using testing::pattern;

// An image with /A (1000 bytes), /D and /D/B (300 bytes), and what lies where.
struct sample {
    bytes image;
    std::uint32_t a_fd = 0, d_fd = 0, b_fd = 0, root = 0;
    segment a_seg, d_seg, b_seg;
};

sample make_sample() {
    memory_disk disk(403); // 51 map bytes, the last with 5 bits past the end
    sample s;
    EXPECT_TRUE(disk.put("/A", pattern(1000)).ok());
    EXPECT_TRUE(disk.files().make_directory("/D").ok());
    EXPECT_TRUE(disk.put("/D/B", pattern(300)).ok());
    auto fs = disk.files();
    s.a_fd = fs.resolve("/A").value();
    s.d_fd = fs.resolve("/D").value();
    s.b_fd = fs.resolve("/D/B").value();
    s.root = disk.vol->root_lsn();
    s.a_seg = fs.descriptor("/A")->segments[0];
    s.d_seg = fs.descriptor("/D")->segments[0];
    s.b_seg = fs.descriptor("/D/B")->segments[0];
    EXPECT_TRUE(disk.check().clean()) << disk.problems();
    s.image = disk.image();
    return s;
}

std::uint8_t* sector(bytes& img, std::uint32_t lsn) {
    return img.data() + std::size_t{lsn} * 256;
}
void set_map_bit(bytes& img, std::uint32_t cluster, bool used) {
    std::uint8_t& b = img[256 + cluster / 8];
    const auto bit = static_cast<std::uint8_t>(0x80 >> (cluster % 8));
    b = used ? static_cast<std::uint8_t>(b | bit) : static_cast<std::uint8_t>(b & ~bit);
}
void set_segment(bytes& img, std::uint32_t fd, int index, std::uint32_t lsn, std::uint32_t count) {
    std::span<std::uint8_t> s(sector(img, fd), 256);
    put_be(s, 0x10 + 5 * static_cast<std::size_t>(index), 3, lsn);
    put_be(s, 0x13 + 5 * static_cast<std::size_t>(index), 2, count);
}
// The entry of /D's directory block at index (0 "..", 1 ".", 2 "B").
std::uint8_t* d_entry(bytes& img, const sample& s, int index) {
    return sector(img, s.d_seg.lsn) + 32 * index;
}

struct damage_case {
    const char* what;
    std::function<void(bytes&, const sample&)> damage;
    std::string reported;   // a line of the report holds this
    bool mended_by_repair;  // the repair makes it clean
    const char* unreadable; // a path whose get fails, or nullptr
    bool loses_b = false;   // /D/B is gone after the repair (the damage took it)
};

TEST(rbf_check, finds_and_names_each_kind_of_damage) {
    const std::vector<damage_case> cases = {
        {"a used sector clear in the map",
         [](bytes& img, const sample& s) { set_map_bit(img, s.a_seg.lsn + 1, false); },
         "used but not marked in the map", true, nullptr},
        {"a free sector marked in the map",
         [](bytes& img, const sample&) { set_map_bit(img, 300, true); },
         "sector 0x12C: marked in the map but used by nothing", true, nullptr},
        {"two files share a sector",
         [](bytes& img, const sample& s) { set_segment(img, s.b_fd, 0, s.a_seg.lsn, 2); },
         "also used by the file", false, nullptr},
        {"a segment past the end of the disk",
         [](bytes& img, const sample& s) { set_segment(img, s.a_fd, 0, 401, 4); },
         "lies past the end of the disk", false, "/A"},
        {"a segment inside the map",
         [](bytes& img, const sample& s) { set_segment(img, s.a_fd, 0, 1, 4); },
         "lies past the end of the disk or in its map", false, "/A"},
        {"a size larger than the segments",
         [](bytes& img, const sample& s) {
             put_be(std::span(sector(img, s.b_fd), 256), 0x09, 4, 100000);
         },
         "larger than its segments hold", false, "/D/B"},
        {"an entry that leads outside the disk",
         [](bytes& img, const sample& s) {
             put_be(std::span(d_entry(img, s, 2), 32), 29, 3, 0xFFFFFF);
         },
         "/D/B: the entry leads nowhere", false, "/D/B"},
        {"an entry that leads into the map",
         [](bytes& img, const sample& s) { put_be(std::span(d_entry(img, s, 2), 32), 29, 3, 1); },
         "/D/B: the entry leads nowhere", false, "/D/B"},
        {"a loop: a subdirectory's entry leads back to the root",
         [](bytes& img, const sample& s) {
             put_be(std::span(d_entry(img, s, 2), 32), 29, 3, s.root);
             // B's own sectors are now used by nothing: the repair frees
             // them and the entry.
             (void)s;
         },
         "reached before", true, nullptr, true},
        {"a name without its end mark",
         [](bytes& img, const sample& s) { d_entry(img, s, 2)[0] = 'B'; },
         "a name without its end mark", false, "/D/B"},
        {"a \"..\" that leads to a file, not to the directory above",
         [](bytes& img, const sample& s) {
             put_be(std::span(d_entry(img, s, 0), 32), 29, 3, s.a_fd);
         },
         "/D/..: leads to LSN", true, nullptr},
        {"a \".\" that leads to the root, not to its own directory",
         [](bytes& img, const sample& s) {
             put_be(std::span(d_entry(img, s, 1), 32), 29, 3, s.root);
         },
         "/D/.: leads to LSN", true, nullptr},
        {"a \"..\" entry deleted", [](bytes& img, const sample& s) { d_entry(img, s, 0)[0] = 0; },
         "/D/..: the entry is missing", false, nullptr},
        {"a second entry for a file that counts one link (a move cut off)",
         [](bytes& img, const sample& s) {
             // /D/B now leads to /A; B's own sectors are used by nothing.
             put_be(std::span(d_entry(img, s, 2), 32), 29, 3, s.a_fd);
         },
         "/D/B: a second entry for the file /A (its descriptor counts 1 link)", true, nullptr,
         true},
        {"a wrong \".\" where files share sectors: entries stay as they are",
         [](bytes& img, const sample& s) {
             set_segment(img, s.b_fd, 0, s.a_seg.lsn, 2);
             put_be(std::span(d_entry(img, s, 1), 32), 29, 3, s.root);
         },
         "the entries above are left as they are", false, nullptr},
        {"a disk longer than its map, a file past the map's end",
         [](bytes& img, const sample& s) {
             put_be(std::span(img.data(), 256), 0x00, 3, 1000); // DD.TOT
             set_segment(img, s.a_fd, 0, 450, 2);
         },
         "/A: uses sectors past the end of the allocation map", false, nullptr},
        {"map bits past the last cluster clear",
         [](bytes& img, const sample&) { img[256 + 50] = 0x00; }, "bits past the last cluster",
         true, nullptr},
    };
    for (const auto& c : cases) {
        sample s = make_sample();
        bytes img = s.image;
        c.damage(img, s);
        memory_disk disk(img, 256);
        ASSERT_TRUE(disk.vol) << c.what;
        const check_report report = disk.check();
        ASSERT_FALSE(report.clean()) << c.what;
        const std::string text = disk.problems();
        EXPECT_NE(text.find(c.reported), std::string::npos) << c.what << ":\n" << text;
        for (const std::string& line : report.problems)
            EXPECT_EQ(line.find('\n'), std::string::npos) << "one line each: " << line;
        if (c.unreadable != nullptr) {
            auto got = disk.get(c.unreadable);
            EXPECT_FALSE(got.ok()) << c.what;
        }
        // The repair mends the map's faults, and only the map.
        ASSERT_TRUE(disk_check(*disk.vol).repair(report).ok()) << c.what;
        disk.reopen();
        EXPECT_EQ(disk.check().clean(), c.mended_by_repair) << c.what << ":\n" << disk.problems();
        if (c.mended_by_repair) {
            // What the damage did not reach is still there.
            EXPECT_EQ(disk.get("/A").value(), pattern(1000)) << c.what;
            if (!c.loses_b) {
                EXPECT_EQ(disk.get("/D/B").value(), pattern(300)) << c.what;
            }
        }
    }
}

bool map_bit(const bytes& img, std::uint32_t cluster) {
    return (img[256 + cluster / 8] & (0x80 >> (cluster % 8))) != 0;
}

// Below a directory the walk cannot read, or an entry it cannot follow, may
// lie files whose sectors it never sees: the repair then frees nothing, and
// still marks what it found in use.
TEST(rbf_check, a_repair_after_a_partial_walk_frees_nothing) {
    struct partial_case {
        const char* what;
        std::function<void(bytes&, const sample&)> damage;
        bool reaches_a; // /A is still found by the walk
    };
    const std::vector<partial_case> cases = {
        {"a name without its end mark",
         [](bytes& img, const sample& s) { d_entry(img, s, 2)[0] = 'B'; }, true},
        {"a directory larger than its segments",
         [](bytes& img, const sample& s) {
             put_be(std::span(sector(img, s.d_fd), 256), 0x09, 4, 100000);
         },
         true},
        {"a directory's segment past the end of the disk",
         [](bytes& img, const sample& s) { set_segment(img, s.d_fd, 0, 401, 4); }, true},
        {"a root descriptor that is not a directory",
         [](bytes& img, const sample& s) { sector(img, s.root)[0] &= 0x7F; }, false},
    };
    for (const auto& c : cases) {
        sample s = make_sample();
        bytes img = s.image;
        c.damage(img, s);
        // A used sector of /A clear in the map, for the repair to mend.
        set_map_bit(img, s.a_seg.lsn + 1, false);
        memory_disk disk(img, 256);
        ASSERT_TRUE(disk.vol) << c.what;
        const check_report report = disk.check();
        ASSERT_TRUE(disk_check(*disk.vol).repair(report).ok()) << c.what;
        const bytes after = disk.image();
        for (std::uint32_t cluster = 0; cluster < 403; ++cluster)
            if (map_bit(img, cluster)) {
                EXPECT_TRUE(map_bit(after, cluster)) << c.what << ": cluster " << cluster;
            }
        EXPECT_EQ(map_bit(after, s.a_seg.lsn + 1), c.reaches_a) << c.what;
        EXPECT_TRUE(map_bit(after, s.b_fd)) << c.what << ": /D/B's descriptor";
    }
}

// A file its descriptor says has two links may have two entries; removing
// one leaves the file to the other.
TEST(rbf_check, a_file_with_two_links_keeps_its_sectors_until_its_last_entry_goes) {
    sample s = make_sample();
    bytes img = s.image;
    put_be(std::span(d_entry(img, s, 2), 32), 29, 3, s.a_fd);
    sector(img, s.a_fd)[0x08] = 2; // FD.LNK
    memory_disk disk(img, 256);
    check_report report = disk.check();
    EXPECT_EQ(disk.problems().find("second entry"), std::string::npos) << disk.problems();
    ASSERT_TRUE(disk_check(*disk.vol).repair(report).ok()); // B's own sectors, used by nothing
    disk.reopen();
    ASSERT_TRUE(disk.check().clean()) << disk.problems();
    ASSERT_TRUE(disk.files().remove("/D/B", false).ok());
    EXPECT_EQ(disk.get("/A").value(), pattern(1000));
    EXPECT_EQ(disk.files().descriptor("/A")->links, 1);
    EXPECT_TRUE(disk.check().clean()) << disk.problems();
    ASSERT_TRUE(disk.files().remove("/A", false).ok());
    report = disk.check();
    EXPECT_TRUE(report.clean()) << "the last entry freed the file: " << disk.problems();
}

// A damaged image that check faults, one repair, and check finds it clean.
void repair_to_clean(memory_disk& damaged) {
    const check_report report = damaged.check();
    ASSERT_FALSE(report.clean());
    ASSERT_TRUE(disk_check(*damaged.vol).repair(report).ok());
    damaged.reopen();
    EXPECT_TRUE(damaged.check().clean()) << damaged.problems();
}

// A ".." that names a directory below its own, where an entry leads back
// up: the entry from above stays, so the tree keeps the directory, and the
// loop's entry goes.
TEST(rbf_check, a_loop_named_by_dotdot_is_mended_without_losing_the_directory) {
    memory_disk disk(400);
    ASSERT_TRUE(disk.files().make_directory("/D").ok());
    ASSERT_TRUE(disk.files().make_directory("/D/E").ok());
    ASSERT_TRUE(disk.put("/D/E/F", pattern(500)).ok());
    ASSERT_TRUE(disk.put("/D/E/G", pattern(10)).ok()); // its entry becomes the loop's
    auto fs = disk.files();
    const std::uint32_t d = fs.resolve("/D").value(), e = fs.resolve("/D/E").value();
    const std::uint32_t d_block = fs.descriptor("/D")->segments[0].lsn;
    const std::uint32_t e_block = fs.descriptor("/D/E")->segments[0].lsn;
    bytes img = disk.image();
    put_be(std::span(sector(img, d_block), 32), 29, 3, e); // /D/.. leads to /D/E
    dir_entry::make("UP", d).encode(std::span(sector(img, e_block) + 3 * 32, 32));
    ASSERT_TRUE(memory_disk(img, 256).files().resolve("/D/E/UP/E/F").ok()) << "the loop is there";
    memory_disk damaged(img, 256);
    ASSERT_NO_FATAL_FAILURE(repair_to_clean(damaged));
    EXPECT_EQ(damaged.get("/D/E/F").value(), pattern(500));
    EXPECT_FALSE(damaged.files().resolve("/D/E/UP").ok()) << "the loop's entry is gone";
}

// Two directories whose ".." name each other, each holding an entry for
// the other: they must not keep each other's entries, which would leave
// both out of the tree.
TEST(rbf_check, directories_naming_each_other_keep_their_way_to_the_root) {
    memory_disk disk(400);
    for (const char* d : {"/A", "/B"})
        ASSERT_TRUE(disk.files().make_directory(d).ok());
    ASSERT_TRUE(disk.put("/A/F", pattern(500)).ok());
    ASSERT_TRUE(disk.put("/A/X", pattern(10)).ok()); // entries that become the ring's
    ASSERT_TRUE(disk.put("/B/X", pattern(10)).ok());
    auto fs = disk.files();
    const std::uint32_t a = fs.resolve("/A").value(), b = fs.resolve("/B").value();
    const std::uint32_t a_block = fs.descriptor("/A")->segments[0].lsn;
    const std::uint32_t b_block = fs.descriptor("/B")->segments[0].lsn;
    bytes img = disk.image();
    put_be(std::span(sector(img, a_block), 32), 29, 3, b); // /A/.. leads to /B
    put_be(std::span(sector(img, b_block), 32), 29, 3, a); // /B/.. leads to /A
    dir_entry::make("TOB", b).encode(std::span(sector(img, a_block) + 3 * 32, 32));
    dir_entry::make("TOA", a).encode(std::span(sector(img, b_block) + 2 * 32, 32));
    // Clean after the repair: nothing dropped out of the tree (its sectors
    // would be used by nothing). /B stays where its ".." says, under /A,
    // which the root keeps.
    memory_disk damaged(img, 256);
    ASSERT_NO_FATAL_FAILURE(repair_to_clean(damaged));
    EXPECT_EQ(damaged.get("/A/F").value(), pattern(500));
    EXPECT_TRUE(damaged.files().resolve("/A/TOB").ok());
}

TEST(rbf_check, a_loop_in_the_tree_ends_every_walk) {
    sample s = make_sample();
    bytes img = s.image;
    // /D/B leads back to /D itself: every walk that follows entries must end.
    put_be(std::span(d_entry(img, s, 2), 32), 29, 3, s.d_fd);
    memory_disk disk(img, 256);
    EXPECT_FALSE(disk.check().clean());
    auto fs = disk.files();
    EXPECT_TRUE(fs.resolve("/D/B/B/B/B/B").ok()) << "a long path is walked step by step";
    const bytes before = disk.image();
    EXPECT_FALSE(fs.remove("/D", true).ok()) << "a loop is refused, not followed for ever";
    EXPECT_EQ(disk.image(), before) << "and nothing was written";
}

TEST(rbf_check, hostile_identification_sectors_are_refused_in_one_line) {
    struct id_case {
        const char* what;
        std::function<void(bytes&)> damage;
        std::string error;
    };
    const std::vector<id_case> cases = {
        {"all zeros", [](bytes& img) { std::fill(img.begin(), img.begin() + 256, 0); },
         "0 sectors"},
        {"a cluster of 3", [](bytes& img) { img[7] = 3; }, "not a power of two"},
        {"the root past the end", [](bytes& img) { img[8] = 0x7F; }, "root directory"},
        {"the root in the map", [](bytes& img) { img[10] = 1; }, "root directory"},
        {"an empty map", [](bytes& img) { img[4] = img[5] = 0; }, "no bytes"},
        {"a map bigger than the disk",
         [](bytes& img) {
             img[1] = 0;
             img[2] = 200;
             img[4] = 0xFF;
         },
         "does not fit"},
    };
    for (const auto& c : cases) {
        bytes img = make_sample().image;
        c.damage(img);
        memory_device device(img, 256);
        auto vol = volume::open(device);
        ASSERT_FALSE(vol.ok()) << c.what;
        EXPECT_NE(vol.error().find(c.error), std::string::npos) << c.what << ": " << vol.error();
        EXPECT_EQ(vol.error().find('\n'), std::string::npos);
    }
}

TEST(rbf_check, a_damaged_map_never_hands_out_the_disks_own_sectors) {
    sample s = make_sample();
    bytes img = s.image;
    // A map that says everything is free, LSN 0 and the map included.
    for (std::size_t i = 256; i < 256 + 50; ++i)
        img.at(i) = 0;
    memory_disk disk(img, 256);
    ASSERT_TRUE(disk.put("/NEW", pattern(2000)).ok());
    auto lsn = disk.files().resolve("/NEW");
    EXPECT_GT(lsn.value(), disk.vol->map_sectors());
    const auto fd = disk.files().descriptor("/NEW");
    ASSERT_TRUE(fd.ok());
    for (const segment& seg : fd->segments)
        EXPECT_GT(seg.lsn, disk.vol->map_sectors());
    EXPECT_TRUE(volume::open(*disk.device).ok()) << "LSN 0 survived";
}

TEST(rbf_check, the_sector_size_is_found_from_the_image) {
    for (std::size_t ss : {256u, 512u}) {
        memory_disk disk(1000, ss);
        memory_device at_256(disk.image(), 256);
        memory_device at_512(disk.image(), 512);
        EXPECT_EQ(volume::probe_sector_size(at_256, at_512), ss);
    }
    memory_device blank_256(bytes(4096, 0), 256), blank_512(bytes(4096, 0), 512);
    EXPECT_EQ(volume::probe_sector_size(blank_256, blank_512), 256u) << "256 when unsure";
}

} // namespace
} // namespace mk::rbf
