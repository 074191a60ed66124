// Drive letters over host directories: translation, the root guard, the
// case-insensitive fallback, current drive/directory and the start-up rule.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/host/drive_table.hpp"
#include "temp_dir.hpp"

namespace mk {
namespace {

namespace fs = std::filesystem;

// The fixture builds a small host tree in a scratch directory; the tests map drive letters onto
// its "c" and "d" folders and check how a fresh drive_table translates names and tracks
// directories. The process's working directory is shared state: a test sets it, calls
// start_at_working_directory to place the table by it, then compares the two as they move
// together. Mapping comes before that call, because the start drive is chosen among the mapped
// roots.
class drive_table_test : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_cwd_ = fs::current_path();
        base_ = scratch_.path();
        fs::create_directories(base_ / "c" / "Sub" / "Deeper");
        fs::create_directories(base_ / "d");
        // The mixed case here and the lower-case "x" below are what the case-insensitive rows rely
        // on. Each temporary stream closes at the end of its statement, so the file is on disk
        // before a test looks for it.
        std::ofstream(base_ / "c" / "Sub" / "File.txt") << "x";
        std::ofstream(base_ / "d" / "x") << "x";
    }
    // Runs before scratch_ is destroyed, so the process has left the tree by the time it is
    // removed.
    void TearDown() override { fs::current_path(saved_cwd_); }
    std::string c() const { return (base_ / "c").string(); }
    std::string d() const { return (base_ / "d").string(); }

    fs::path saved_cwd_;
    test::temp_dir scratch_{"mk_drives"};
    fs::path base_;
};

TEST_F(drive_table_test, only_existing_directories_become_drives) {
    drive_table drives("/home/someone");
    EXPECT_TRUE(drives.map('d', d()));
    EXPECT_FALSE(drives.map('Q', (base_ / "missing").string()));
    // The directory exists, so this refusal comes from the character not being a letter.
    EXPECT_FALSE(drives.map('1', d()));
    EXPECT_FALSE(drives.is_mapped('Q'));
    EXPECT_TRUE(drives.is_mapped('D'));
}

TEST_F(drive_table_test, translates_dos_names_within_the_mapped_roots) {
    drive_table drives("/home/someone");
    drives.map('C', c());
    drives.map('d', d());
    fs::current_path(base_); // outside every drive: C: at its root
    drives.start_at_working_directory();
    struct row {
        const char* dos_name;
        std::optional<std::string> expected;
    };
    // Components are resolved one by one: in "\Sub\..\..\x" the first ".." undoes Sub and the
    // second has nothing left to undo, giving /x under the root. In "C:\SUB\NEW.TXT" the existing
    // part takes its on-disk spelling, Sub, and the unmatched rest stays as typed.
    const row rows[] = {
        {"C:\\Sub\\File.txt", c() + "/Sub/File.txt"},
        {"c:/sub/file.TXT", c() + "/Sub/File.txt"}, // case-insensitive fallback
        {"C:\\SUB\\NEW.TXT", c() + "/Sub/NEW.TXT"}, // new file: kept as given
        {"C:\\NEWDIR\\A", c() + "/NEWDIR/A"},
        {"C:\\..\\..\\etc\\passwd", c() + "/etc/passwd"}, // never above the root
        {"\\Sub\\..\\..\\x", c() + "/x"},
        {"C:\\.\\Sub\\\\File.txt", c() + "/Sub/File.txt"},
        {"Sub\\File.txt", c() + "/Sub/File.txt"}, // current drive, current dir
        {"D:x", d() + "/x"},
        {"d:\\X", d() + "/x"},
        {"C:\\", c()},
        {"E:\\x", std::nullopt},  // no such drive
        {"1:\\x", c() + "/1:/x"}, // not a drive prefix
    };
    for (const row& r : rows)
        EXPECT_EQ(drives.translate(r.dos_name), r.expected) << r.dos_name;
    // The explicit length of 6 keeps the embedded NUL and the "b" after it; built from a plain C
    // string, the view would end at "C:\a".
    EXPECT_EQ(drives.translate(std::string_view("C:\\a\0b", 6)), std::nullopt);
}

TEST_F(drive_table_test, current_directory_in_dos_form_and_followed_by_the_process) {
    drive_table drives("/home/someone");
    drives.map('C', c());
    drives.map('D', d());
    fs::current_path(base_);
    drives.start_at_working_directory();
    EXPECT_EQ(drives.get_current_dir(), "C:\\");
    EXPECT_EQ(fs::current_path(), fs::path(c()));

    // The reported directory uses the on-disk spelling, not the one typed.
    EXPECT_EQ(drives.change_dir("\\sub\\DEEPER"), 1);
    EXPECT_EQ(drives.get_current_dir(), "C:\\Sub\\Deeper");
    EXPECT_EQ(fs::current_path(), fs::path(c()) / "Sub" / "Deeper");
    EXPECT_EQ(drives.translate("..\\File.txt"), c() + "/Sub/File.txt");

    // Two levels deep, four steps up: the surplus two stop at the root and the call still
    // succeeds.
    EXPECT_EQ(drives.change_dir("..\\..\\..\\.."), 1);
    EXPECT_EQ(drives.get_current_dir(), "C:\\");
    EXPECT_EQ(drives.change_dir("nothere"), 0);
    EXPECT_EQ(drives.change_dir("Sub\\File.txt"), 0); // a file, not a directory
    EXPECT_EQ(drives.change_dir("Q:\\"), 0);
    EXPECT_EQ(drives.get_current_dir(), "C:\\");

    // Each drive keeps its own directory; changing another drive's leaves
    // the current drive where it is.
    EXPECT_EQ(drives.change_dir("C:\\Sub"), 1);
    EXPECT_TRUE(drives.set_current_drive('d'));
    EXPECT_EQ(drives.get_current_dir(), "D:\\");
    EXPECT_EQ(fs::current_path(), fs::path(d()));
    // With no backslash after the colon, the name starts from C:'s own directory, \Sub, although
    // D: is current.
    EXPECT_EQ(drives.translate("C:File.txt"), c() + "/Sub/File.txt");
    EXPECT_FALSE(drives.set_current_drive('Q'));
    EXPECT_EQ(drives.current_drive(), 'D');
    EXPECT_TRUE(drives.set_current_drive('C'));
    EXPECT_EQ(drives.get_current_dir(), "C:\\Sub");
}

TEST_F(drive_table_test, start_up_picks_the_deepest_root_holding_the_working_directory) {
    struct row {
        fs::path cwd;
        bool map_e_to_sub;
        const char* expected;
        fs::path process_dir;
    };
    const fs::path deeper = base_ / "c" / "Sub" / "Deeper";
    // Deeper lies under both C: and E: once E: is mapped to Sub; E:'s root is the longer match, so
    // the same directory becomes E:\Deeper.
    const row rows[] = {
        {deeper, false, "C:\\Sub\\Deeper", deeper}, {deeper, true, "E:\\Deeper", deeper},
        {base_ / "c", true, "C:\\", base_ / "c"},   {base_ / "d", false, "D:\\", base_ / "d"},
        {base_, true, "C:\\", base_ / "c"}, // outside every drive: C: root
    };
    for (const row& r : rows) {
        // A new table for each row keeps an E: mapping from carrying over into the next.
        drive_table drives("/home/someone");
        drives.map('C', c());
        drives.map('D', d());
        // The trailing slash checks that a root written this way still matches and adds nothing to
        // the reported path.
        if (r.map_e_to_sub) drives.map('E', c() + "/Sub/");
        fs::current_path(r.cwd);
        drives.start_at_working_directory();
        EXPECT_EQ(drives.get_current_dir(), r.expected) << r.cwd;
        EXPECT_EQ(fs::current_path(), r.process_dir) << r.cwd;
    }
}

// A new Dragon starts where the program started, whatever drives and
// directories the last one changed to.
TEST_F(drive_table_test, return_to_start_restores_the_start_drive_and_directories) {
    drive_table drives("/home/someone");
    drives.map('C', c());
    drives.map('D', d());
    fs::current_path(base_ / "c" / "Sub");
    drives.start_at_working_directory();
    // These are assertions because the restore below proves nothing unless both the directory and
    // the drive really changed first.
    ASSERT_EQ(drives.change_dir("C:\\Sub\\Deeper"), 1);
    ASSERT_TRUE(drives.set_current_drive('D'));
    ASSERT_EQ(drives.get_current_dir(), "D:\\");
    drives.return_to_start();
    EXPECT_EQ(drives.get_current_dir(), "C:\\Sub");
    EXPECT_EQ(fs::current_path(), base_ / "c" / "Sub");
    EXPECT_EQ(drives.translate("D:x"), d() + "/x");
}

TEST_F(drive_table_test, user_paths_are_host_paths_unless_they_name_a_drive) {
    drive_table drives("/home/someone");
    drives.map('C', c());
    fs::current_path(base_ / "c" / "Sub");
    drives.start_at_working_directory();
    const std::string home = "/home/someone";
    struct row {
        const char* text;
        std::string expected;
    };
    // A relative host path is only joined to the working directory, so "../x" keeps its ".."; the
    // drive-letter row goes through DOS translation and picks up the on-disk case.
    const row rows[] = {
        {"/var/tmp/out.txt", "/var/tmp/out.txt"},
        {"~/out.txt", home + "/out.txt"},
        {"out.txt", c() + "/Sub/out.txt"},
        {"../x", c() + "/Sub/../x"},
        {"c:\\sub\\file.txt", c() + "/Sub/File.txt"},
    };
    for (const row& r : rows)
        EXPECT_EQ(drives.translate_user_path(r.text), r.expected) << r.text;
}

} // namespace
} // namespace mk
