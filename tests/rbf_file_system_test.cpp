// The file operations on in-memory disks: round trips of every awkward size,
// deep trees, names of 1 and 29 characters, replacing, removing and moving,
// the check clean after every change, space and segment limits that refuse
// before anything changes, and runs cut off part-way that check mends.
#include <gtest/gtest.h>

#include "rbf_fixture.hpp"

namespace mk::rbf {
namespace {

using testing::bytes;
using testing::memory_disk;
using testing::pattern;

// Files are stored as "/F..." and read back as "/f...", so every read also relies on names
// matching without case. The seed is the size cut to eight bits, so 1, 257 and 513 share a pattern
// prefix, and it is the length that tells their contents apart.
TEST(rbf_file_system, files_of_awkward_sizes_come_back_byte_identical) {
    for (std::size_t sector_size : {256u, 512u}) {
        memory_disk disk(40000, sector_size);
        const std::vector<std::size_t> sizes = {0, 1, 255, 256, 257, 511, 512, 513, 4096, 3 << 20};
        for (std::size_t size : sizes) {
            const std::string path = "/F" + std::to_string(size);
            const bytes data = pattern(size, static_cast<std::uint8_t>(size));
            auto put = disk.put(path, data);
            ASSERT_TRUE(put.ok()) << sector_size << " " << size << ": " << put.error();
            // Checking after each put, not once at the end, pins a damaged map or descriptor to
            // the size that caused it.
            ASSERT_TRUE(disk.check().clean()) << sector_size << " " << size << "\n"
                                              << disk.problems();
        }
        // Drops the volume held in memory, so the reads below see only what reached the device.
        disk.reopen();
        for (std::size_t size : sizes) {
            auto got = disk.get("/f" + std::to_string(size));
            ASSERT_TRUE(got.ok()) << got.error();
            EXPECT_EQ(got.value(), pattern(size, static_cast<std::uint8_t>(size)))
                << sector_size << " " << size;
            auto fd = disk.files().descriptor("/F" + std::to_string(size));
            ASSERT_TRUE(fd.ok());
            EXPECT_EQ(fd->size, size);
            // Space is given out in whole sectors, so it may exceed the size but must never fall
            // short; the empty file passes with 0 >= 0.
            EXPECT_GE(fd->allocated_sectors() * sector_size, size);
        }
    }
}

TEST(rbf_file_system, a_file_spans_clusters_and_fills_the_last_one) {
    memory_disk disk(20000, 256, 4);
    // 2563 bytes: ten full sectors and 3 bytes in an eleventh.
    const bytes data = pattern(10 * 256 + 3);
    ASSERT_TRUE(disk.put("/X", data).ok());
    auto fd = disk.files().descriptor("/X");
    ASSERT_TRUE(fd.ok());
    // Descriptor + 11 data sectors = 12 sectors = 3 clusters; the data
    // starts in the descriptor's cluster.
    ASSERT_EQ(fd->segments.size(), 1u);
    auto lsn = disk.files().resolve("/X");
    // A file's first cluster starts on a multiple of 4, and its descriptor takes that cluster's
    // first sector.
    EXPECT_EQ(lsn.value() % 4, 0u);
    EXPECT_EQ(fd->segments[0].lsn, lsn.value() + 1);
    EXPECT_EQ(fd->segments[0].sectors, 11u);
    EXPECT_EQ(disk.get("/X").value(), data);
    EXPECT_TRUE(disk.check().clean()) << disk.problems();
}

TEST(rbf_file_system, a_deep_tree_with_short_and_long_names) {
    memory_disk disk(8000);
    const std::string long_name(29, 'L');
    std::string path;
    for (int depth = 0; depth < 20; ++depth) {
        // Even depths add "D", odd ones 28 times 'L' plus "D", which makes 29 characters, the
        // longest name allowed. Short and long names so alternate down one path.
        path += "/" + (depth % 2 == 0 ? std::string("D") : long_name.substr(0, 28) + "D");
        auto made = disk.files().make_directory(path);
        ASSERT_TRUE(made.ok()) << path << ": " << made.error();
    }
    ASSERT_TRUE(disk.put(path + "/" + long_name, pattern(700)).ok());
    ASSERT_TRUE(disk.put(path + "/q", pattern(1)).ok());
    EXPECT_TRUE(disk.check().clean()) << disk.problems();
    disk.reopen();
    EXPECT_EQ(disk.get(path + "/" + long_name).value(), pattern(700));
    EXPECT_EQ(disk.get(path + "/Q").value(), pattern(1)) << "names match without case";
    // ".." of the deepest directory leads to its parent.
    auto up = disk.files().resolve(path + "/..");
    // Cutting the path at its last slash names the parent directly, giving a value for ".." that
    // doesn't depend on the directory's own entries.
    auto parent = disk.files().resolve(path.substr(0, path.rfind('/')));
    EXPECT_EQ(up.value(), parent.value());
    // Names past 29 characters are refused.
    EXPECT_FALSE(disk.put("/" + std::string(30, 'a'), pattern(1)).ok());
}

// With "." and "..", 202 entries of 32 bytes make 6464 bytes, which is 26 sectors, so the
// directory has to grow well past its first 8.
TEST(rbf_file_system, a_directory_grows_past_its_first_block) {
    memory_disk disk(8000);
    ASSERT_TRUE(disk.files().make_directory("/MANY").ok());
    // 8 sectors hold 64 entries, two of them "." and ".."; 200 files need more.
    for (int i = 0; i < 200; ++i) {
        auto put =
            disk.put("/MANY/F" + std::to_string(i), pattern(10, static_cast<std::uint8_t>(i)));
        ASSERT_TRUE(put.ok()) << i << ": " << put.error();
    }
    EXPECT_TRUE(disk.check().clean()) << disk.problems();
    disk.reopen();
    auto dir = disk.files().resolve("/MANY");
    auto listed = disk.files().list(dir.value());
    ASSERT_TRUE(listed.ok());
    // list() leaves out "." and "..", so the count is that of the files alone.
    EXPECT_EQ(listed->size(), 200u);
    for (int i = 0; i < 200; i += 37)
        EXPECT_EQ(disk.get("/MANY/F" + std::to_string(i)).value(),
                  pattern(10, static_cast<std::uint8_t>(i)));
    // Removing some and adding others reuses the free entries.
    auto before = disk.files().descriptor("/MANY").value().size;
    // F0 to F9 leave ten free entries, and the ten G files must land in them. Had they been
    // appended, the directory's size would no longer equal the value taken before.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(disk.files().remove("/MANY/F" + std::to_string(i), false).ok());
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(disk.put("/MANY/G" + std::to_string(i), pattern(3)).ok());
    EXPECT_EQ(disk.files().descriptor("/MANY").value().size, before);
    EXPECT_TRUE(disk.check().clean()) << disk.problems();
}

TEST(rbf_file_system, replacing_a_file_frees_the_old_one) {
    memory_disk disk(4000);
    const std::uint32_t free_before = disk.vol->map().free_clusters();
    ASSERT_TRUE(disk.put("/A", pattern(5000, 1)).ok());
    // The lower-case path matches the existing "/A", so this put replaces it and doesn't create a
    // second file.
    ASSERT_TRUE(disk.put("/a", pattern(100, 2)).ok());
    EXPECT_EQ(disk.get("/A").value(), pattern(100, 2));
    // The first version took 21 clusters, 20 for 5000 bytes and one for its descriptor. Only 2 may
    // stay in use now; the root directory has room for the entry and costs nothing more.
    EXPECT_EQ(disk.vol->map().free_clusters(), free_before - 2) << "descriptor + 1 sector";
    auto listed = disk.files().list(disk.vol->root_lsn());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().name, "A") << "the entry keeps its name";
    EXPECT_TRUE(disk.check().clean()) << disk.problems();
    ASSERT_TRUE(disk.files().make_directory("/D").ok());
    EXPECT_FALSE(disk.put("/D", pattern(1)).ok()) << "a directory is never replaced by a file";
}

TEST(rbf_file_system, remove_move_and_attributes) {
    memory_disk disk(4000);
    // Taken before anything is created and compared once all is removed, so a cluster leaked by
    // any step between shows up at the end.
    const std::uint32_t free_start = disk.vol->map().free_clusters();
    auto fs = disk.files();
    ASSERT_TRUE(fs.make_directory("/A").ok());
    ASSERT_TRUE(fs.make_directory("/A/B").ok());
    ASSERT_TRUE(disk.put("/A/B/F", pattern(3000)).ok());
    ASSERT_TRUE(disk.put("/G", pattern(10)).ok());

    // The second argument asks for a whole tree to be removed; without it a directory must be
    // empty.
    EXPECT_FALSE(fs.remove("/A", false).ok()) << "not empty";
    // Even a tree removal refuses the root, and the next line refuses a directory named through
    // its own "." entry.
    EXPECT_FALSE(fs.remove("/", true).ok());
    EXPECT_FALSE(fs.remove("/A/.", true).ok());
    EXPECT_FALSE(fs.move("/A", "/A/B").ok()) << "into itself";
    EXPECT_FALSE(fs.move("/G", "/A/B/F").ok()) << "onto an existing file";

    // The target exists and is a directory, so the file goes inside it and keeps its name G. In
    // the next move "/C" doesn't exist yet, so there the target is the new name.
    ASSERT_TRUE(fs.move("/G", "/A/B").ok()) << "into a directory";
    EXPECT_EQ(disk.get("/A/B/G").value(), pattern(10));
    ASSERT_TRUE(fs.move("/A/B", "/C").ok()) << "a directory to a new name elsewhere";
    EXPECT_EQ(disk.get("/C/F").value(), pattern(3000));
    EXPECT_EQ(fs.resolve("/C/..").value(), disk.vol->root_lsn()) << "its \"..\" follows it";
    ASSERT_TRUE(fs.move("/C/F", "/C/renamed").ok()) << "a rename in place";
    EXPECT_TRUE(disk.check().clean()) << disk.problems();

    // The mask asks for the directory bit on a plain file; the result must hold the other two bits
    // only.
    ASSERT_TRUE(fs.set_attributes("/C/renamed", attr::execute | attr::read | attr::directory).ok());
    EXPECT_EQ(fs.descriptor("/C/renamed")->attributes, attr::execute | attr::read)
        << "the directory bit is never set or cleared";

    ASSERT_TRUE(fs.remove("/C", true).ok());
    // This works without the tree option because B, the only thing in "/A", was moved out to "/C".
    ASSERT_TRUE(fs.remove("/A", false).ok());
    EXPECT_EQ(disk.vol->map().free_clusters(), free_start) << "every cluster given back";
    EXPECT_TRUE(disk.check().clean()) << disk.problems();
    auto listed = fs.list(disk.vol->root_lsn());
    EXPECT_TRUE(listed->empty());
}

TEST(rbf_file_system, a_file_too_big_fails_before_the_image_changes) {
    memory_disk disk(200);
    ASSERT_TRUE(disk.put("/A", pattern(1000)).ok());
    // image() returns a reference to the live bytes, so a copy is needed to compare against later.
    const bytes before = disk.image();
    const std::uint32_t free = disk.vol->map().free_clusters();
    // The data alone is one sector more than is free, even before the descriptor is counted.
    auto put = disk.put("/B", pattern((free + 1) * 256));
    ASSERT_FALSE(put.ok());
    EXPECT_NE(put.error().find("not enough free space"), std::string::npos) << put.error();
    // Equal bytes over the whole disk show that space is checked before the first write, with no
    // half-made descriptor or map change left behind.
    EXPECT_EQ(disk.image(), before);
    // Exactly what is free fits: the descriptor and the rest as data.
    ASSERT_TRUE(disk.put("/B", pattern((free - 1) * 256)).ok());
    EXPECT_EQ(disk.vol->map().free_clusters(), 0u);
    EXPECT_FALSE(disk.put("/C", {}).ok()) << "not even a descriptor left";
    EXPECT_FALSE(disk.files().make_directory("/D").ok());
    EXPECT_TRUE(disk.check().clean()) << disk.problems();
}

// A 256-byte descriptor keeps 5-byte segments from offset 16, so it has room for (256 - 16) / 5 =
// 48. A file can therefore be refused although enough sectors are free in total.
TEST(rbf_file_system, a_scattered_disk_refuses_a_file_of_more_than_48_segments) {
    memory_disk disk(2000);
    // Fill the disk with one-sector files, then free every other one.
    std::vector<std::string> names;
    // Each one-byte file takes two sectors, a descriptor and one of data, so the loop stops when
    // no such pair is left.
    for (int i = 0; disk.vol->map().free_clusters() >= 2; ++i) {
        names.push_back("/F" + std::to_string(i));
        ASSERT_TRUE(disk.put(names.back(), pattern(1)).ok());
    }
    auto fs = disk.files();
    for (std::size_t i = 0; i < names.size(); i += 2)
        ASSERT_TRUE(fs.remove(names[i], false).ok());
    ASSERT_TRUE(disk.check().clean()) << disk.problems();
    // Free space lies in two-sector holes: 48 segments hold 96 sectors.
    const bytes before = disk.image();
    // 120 sectors of data need about 60 two-sector holes, more than the 48 a descriptor can list;
    // the 40 sectors of "/FITS" need only about 20.
    auto put = disk.put("/BIG", pattern(120 * 256));
    ASSERT_FALSE(put.ok());
    EXPECT_NE(put.error().find("48 segments"), std::string::npos) << put.error();
    EXPECT_EQ(disk.image(), before);
    auto fits = disk.put("/FITS", pattern(40 * 256));
    ASSERT_TRUE(fits.ok()) << fits.error();
    EXPECT_LE(disk.files().descriptor("/FITS")->segments.size(), 48u);
    EXPECT_EQ(disk.get("/FITS").value(), pattern(40 * 256));
    EXPECT_TRUE(disk.check().clean()) << disk.problems();
}

// Every write of a put or a removal, cut off in turn: the image is then
// either as it was or holds the change, and check passes it or its repair
// mends it. Nothing that was on the disk before is lost.
TEST(rbf_file_system, a_run_cut_off_at_any_write_leaves_a_mendable_image) {
    // The label is more than message text: the checks below compare it to choose what must have
    // survived, so a renamed case needs its comparisons changed too.
    struct step_case {
        const char* what;
        std::function<bool(memory_disk&)> run;
    };
    const std::vector<step_case> cases = {
        {"put a new file", [](memory_disk& d) { return d.put("/D/NEW", pattern(3000, 9)).ok(); }},
        {"replace a file", [](memory_disk& d) { return d.put("/D/OLD", pattern(700, 9)).ok(); }},
        {"mkdir", [](memory_disk& d) { return d.files().make_directory("/D/SUB").ok(); }},
        {"rm -R", [](memory_disk& d) { return d.files().remove("/D", true).ok(); }},
        {"mv", [](memory_disk& d) { return d.files().move("/D/OLD", "/OLD").ok(); }},
        // A directory moved elsewhere: its ".." changes too.
        {"mv a directory",
         [](memory_disk& d) {
             // A cut can fall in the mkdir or in the move; the && skips the move once the mkdir
             // has failed.
             return d.files().make_directory("/DIR").ok() && d.files().move("/D", "/DIR/D").ok();
         }},
    };
    int mended = 0;
    for (const auto& c : cases) {
        // cut is the number of writes let through before the device fails. It grows by one until
        // the operation completes, so every point of interruption is tried.
        for (long cut = 0;; ++cut) {
            // A new disk for each cut gives every run the same starting image.
            memory_disk disk(400);
            ASSERT_TRUE(disk.files().make_directory("/D").ok());
            ASSERT_TRUE(disk.put("/D/OLD", pattern(1500, 3)).ok());
            ASSERT_TRUE(disk.put("/KEEP", pattern(600, 4)).ok());
            // A full directory, so the put must grow it.
            for (int i = 0; i < 60; ++i)
                ASSERT_TRUE(disk.put("/D/E" + std::to_string(i), {}).ok());
            // Set only after the setup, so that cut counts the writes of the operation alone.
            disk.device->fail_after_writes(cut);
            const bool finished = c.run(disk);
            // Lets writes through again, which the repair needs.
            disk.device->fail_after_writes(-1);
            // The volume in memory may be ahead of the device after a failed write; only what was
            // written counts from here on.
            disk.reopen();
            check_report report = disk.check();
            if (!report.clean()) {
                // Every problem found has to be one that repair can handle; a single one beyond it
                // fails the case.
                EXPECT_EQ(report.mendable, report.problems.size())
                    << c.what << ", cut after " << cut << " writes:\n"
                    << disk.problems();
                ASSERT_TRUE(disk_check(*disk.vol).repair(report).ok());
                ++mended;
                disk.reopen();
                EXPECT_TRUE(disk.check().clean()) << c.what << ", cut after " << cut << "\n"
                                                  << disk.problems();
            }
            // No case touches this file, so it must be intact whatever was cut off.
            EXPECT_EQ(disk.get("/KEEP").value(), pattern(600, 4)) << c.what << " " << cut;
            auto old = disk.get("/D/OLD");
            // Where a finished move would have put the file. For cases that move nothing the
            // lookup just fails, which the branches below allow.
            auto moved = disk.get(std::string(c.what) == "mv a directory" ? "/DIR/D/OLD" : "/OLD");
            if (std::string(c.what) == "rm -R") {
                // A removal cut short may or may not have reached this file, but if its name still
                // resolves its contents must be whole.
                if (old.ok()) {
                    EXPECT_EQ(old.value(), pattern(1500, 3));
                }
            } else if (std::string(c.what) == "replace a file") {
                ASSERT_TRUE(old.ok()) << cut;
                // Either version is acceptable, a mixture of the two is not, and the name must
                // resolve at every cut.
                EXPECT_TRUE(old.value() == pattern(1500, 3) || old.value() == pattern(700, 9))
                    << cut;
            } else {
                // The file must be reachable by its old path or its new one at every cut, so a
                // move may never drop the old entry before the new one is in place.
                ASSERT_TRUE(old.ok() || moved.ok()) << c.what << " " << cut;
                EXPECT_EQ(old.ok() ? old.value() : moved.value(), pattern(1500, 3));
            }
            // Comes after the checks, so the run that completes is examined like the cut ones.
            if (finished) break;
            // Stops the endless loop if an operation never succeeds however many writes it is
            // given.
            ASSERT_LT(cut, 1000) << c.what;
        }
    }
    // Without this the test could pass with every image clean and the repair never run.
    EXPECT_GT(mended, 10) << "the cut-off runs left images that needed mending";
}

TEST(rbf_file_system, a_source_that_fails_part_way_leaves_no_trace) {
    memory_disk disk(40000);
    ASSERT_TRUE(disk.put("/A", pattern(100)).ok());
    // The map has one bit per sector: 40000 / 8 = 5000 bytes, which fill LSN 1 to 20.
    const bytes map_before(disk.image().begin() + 256, disk.image().begin() + 256 * 21);
    std::size_t calls = 0;
    new_file info;
    // The source delivers its first chunk and fails on the second, so some data is already taken
    // in when the put has to back out.
    auto put = disk.files().put_file(
        "/B", 3 << 20, [&](std::span<std::uint8_t>) { return ++calls < 2; }, info);
    ASSERT_FALSE(put.ok());
    EXPECT_EQ(calls, 2u) << "it stopped at the failed chunk";
    // Only the map is compared, since sectors marked free again may still hold data from the first
    // chunk.
    EXPECT_EQ(bytes(disk.image().begin() + 256, disk.image().begin() + 256 * 21), map_before)
        << "the map was put back";
    disk.reopen();
    EXPECT_FALSE(disk.files().resolve("/B").ok());
    EXPECT_TRUE(disk.check().clean()) << disk.problems();
}

TEST(rbf_file_system, bad_paths_say_so) {
    memory_disk disk(1000);
    ASSERT_TRUE(disk.put("/FILE", pattern(10)).ok());
    auto fs = disk.files();
    EXPECT_FALSE(fs.resolve("/NOPE").ok());
    EXPECT_FALSE(fs.resolve("/FILE/x").ok()) << "a file is not a directory";
    EXPECT_FALSE(disk.put("/FILE/x", pattern(1)).ok());
    EXPECT_FALSE(disk.put("/", pattern(1)).ok());
    EXPECT_FALSE(disk.put("/bad name", pattern(1)).ok());
    EXPECT_FALSE(fs.make_directory("/FILE").ok()) << "exists";
    // An empty path means the root, and on the next line doubled and trailing slashes are ignored,
    // even after a file's name.
    EXPECT_EQ(fs.resolve("").value(), disk.vol->root_lsn());
    EXPECT_EQ(fs.resolve("//FILE/").value(), fs.resolve("/FILE").value());
}

} // namespace
} // namespace mk::rbf
