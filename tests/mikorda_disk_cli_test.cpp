// mikorda-disk run as a program: create and info, copies of every awkward
// size and of whole trees byte for byte, text line ends, dates, attributes,
// the lock a server holds, damaged images, and usage mistakes.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "e2e_support.hpp"
#include "mikorda_disk_support.hpp"
#include "platform/host/image_lock.hpp"

namespace mk::disk_test {
namespace {

using bytes = std::vector<std::uint8_t>;

// Makes bytes that look random but depend only on n and seed, so a test can call it again for the
// expected contents instead of keeping them. Each byte is taken from bits 16 to 23, because the
// lowest bits of such a generator repeat after a few steps. The unsigned arithmetic wraps at 32
// bits by definition.
bytes pattern(std::size_t n, std::uint8_t seed) {
    bytes b(n);
    std::uint32_t x = seed * 2654435761u + 7;
    for (auto& v : b) {
        x = x * 1103515245u + 12345;
        v = static_cast<std::uint8_t>(x >> 16);
    }
    return b;
}

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so
// the bytes are written out before a program run next reads them.
void write_file(const fs::path& p, const bytes& b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
bytes read_bytes(const fs::path& p) {
    const std::string s = slurp(p);
    return bytes(s.begin(), s.end());
}

class mikorda_disk_cli : public ::testing::Test {
  protected:
    // Each test gets a directory of its own. When a fatal assertion fails in SetUp, the test body
    // is not run.
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        cwd_ = dir_.path();
    }
    // The program runs inside the test's directory, so arguments can be bare names such as IMG;
    // the test itself reaches the same files through path().
    run_result disk(std::vector<std::string> args) { return run_disk(cwd_, std::move(args)); }
    // A fresh 2 MB image named IMG.
    void make_image(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"create", "IMG", "--size", "2M"};
        args.insert(args.end(), extra.begin(), extra.end());
        const run_result r = disk(args);
        // A failed ASSERT returns from this helper alone; the calling test carries on with its
        // next step.
        ASSERT_EQ(r.status, 0) << describe(r);
    }
    void expect_clean() {
        const run_result r = disk({"check", "IMG"});
        // The words are looked for as well as the status, since a run that found damage and mended
        // it also ends with 0.
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_NE(r.out.find(", clean"), std::string::npos) << r.out;
    }
    fs::path path(const std::string& name) const { return cwd_ / name; }

    e2e::temp_dir dir_;
    fs::path cwd_;
};

TEST_F(mikorda_disk_cli, create_makes_a_disk_that_info_describes) {
    make_image({"--name", "Dragon Data"});
    EXPECT_EQ(fs::file_size(path("IMG")), 2u << 20);
    const run_result info = disk({"info", "IMG"});
    ASSERT_EQ(info.status, 0) << describe(info);
    // 2 MB is 8192 sectors of 256 bytes. At one bit a sector the map takes 1024 bytes, or 4
    // sectors, which fill LSN 1 to 4 and put the root at LSN 5. With 8178 sectors free, a new disk
    // uses 14.
    for (const char* expected :
         {"Disk name:       Dragon Data", "Total sectors:   8192 of 256 bytes",
          "Map:             1024 bytes in 4 sectors", "Cluster size:    1 sector",
          "Root directory:  LSN 0x5", "Attributes:      dsewrewr", "Free:            8178 sectors"})
        EXPECT_NE(info.out.find(expected), std::string::npos) << expected << "\n" << info.out;
    expect_clean();

    const run_result again = disk({"create", "IMG", "--size", "1M"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already exists (--force replaces it)"), std::string::npos)
        << again.err;
    EXPECT_EQ(fs::file_size(path("IMG")), 2u << 20) << "the existing image is untouched";
    // The same command with --force replaces the image: 1 MB in sectors of 512 bytes makes 2048 of
    // them.
    EXPECT_EQ(disk({"create", "IMG", "--size", "1M", "--force", "--sector-size", "512"}).status, 0);
    EXPECT_EQ(fs::file_size(path("IMG")), 1u << 20);
    const run_result large = disk({"info", "IMG"});
    EXPECT_NE(large.out.find("2048 of 512 bytes"), std::string::npos) << large.out;
    expect_clean();

    // 1021 sectors in clusters of 4: the last cluster holds one sector, and
    // only that one is free space.
    ASSERT_EQ(disk({"create", "ODD", "--size", "261376", "--cluster", "4"}).status, 0);
    const run_result odd = disk({"info", "ODD"});
    // 261376 / 256 = 1021 sectors, in 255 full clusters and one of a single sector. Three clusters
    // (12 sectors) are in use, which leaves 252 full clusters and the single sector: 252 * 4 + 1 =
    // 1009. Counting the last cluster as full would give 1012.
    EXPECT_NE(odd.out.find("Free:            1009 sectors (252 KB) of 1021"), std::string::npos)
        << odd.out;
}

TEST_F(mikorda_disk_cli, files_of_every_awkward_size_go_in_and_come_out_unchanged) {
    make_image();
    // Nothing, one byte, one sector and a byte to either side of it, and a file of 5860 sectors
    // that still fits in the 8178 free.
    for (std::size_t size : {0u, 1u, 255u, 256u, 257u, 1500000u}) {
        const std::string name = "F" + std::to_string(size);
        write_file(path(name), pattern(size, static_cast<std::uint8_t>(size)));
        const run_result put = disk({"put", "IMG", name, "/" + name});
        ASSERT_EQ(put.status, 0) << describe(put);
        expect_clean();
        const run_result get = disk({"get", "IMG", "/" + name, name + ".back"});
        ASSERT_EQ(get.status, 0) << describe(get);
        EXPECT_EQ(read_bytes(path(name + ".back")), pattern(size, static_cast<std::uint8_t>(size)))
            << size;
    }
    // The file was stored as F257: names are found whatever their case. The dash sends the
    // contents to standard output.
    const run_result to_stdout = disk({"get", "IMG", "/f257", "-"});
    EXPECT_EQ(to_stdout.status, 0);
    EXPECT_EQ(bytes(to_stdout.out.begin(), to_stdout.out.end()), pattern(257, 257 & 0xFF));
    const run_result ls = disk({"ls", "IMG"});
    // The listing is in the order the files were put in; sorted by name, F1500000 would come
    // before F255.
    EXPECT_EQ(ls.out, "F0\nF1\nF255\nF256\nF257\nF1500000\n");
}

TEST_F(mikorda_disk_cli, put_and_get_carry_the_modification_date) {
    make_image();
    write_file(path("dated"), pattern(10, 1));
    std::tm tm{};
    // Years count from 1900 and months from 0, so this is 4 March 2001, 05:06. The seconds stay 0
    // because the listing shows only minutes and the time is compared exactly at the end.
    tm.tm_year = 2001 - 1900, tm.tm_mon = 2, tm.tm_mday = 4, tm.tm_hour = 5, tm.tm_min = 6;
    // Leaves it to mktime to find out whether summer time applied on that date, so the hour holds
    // in any time zone.
    tm.tm_isdst = -1;
    const std::time_t when = std::mktime(&tm);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path("dated").c_str(), times, 0), 0);
    ASSERT_EQ(disk({"put", "IMG", "dated", "/"}).status, 0) << "into the root, by its own name";
    const run_result ls = disk({"ls", "IMG", "-l"});
    EXPECT_NE(ls.out.find("2001/03/04 0506   ----r-wr"), std::string::npos) << ls.out;
    EXPECT_NE(ls.out.find("Links Name"), std::string::npos) << ls.out;
    ASSERT_EQ(disk({"get", "IMG", "/DATED", "back"}).status, 0);
    // With no host name, the copy takes the file's own name, not the case
    // the path was written in.
    fs::remove(path("dated"));
    ASSERT_EQ(disk({"get", "IMG", "/DATED"}).status, 0);
    EXPECT_EQ(read_bytes(path("dated")), pattern(10, 1));
    EXPECT_FALSE(fs::exists(path("DATED")));
    struct stat st {};
    ASSERT_EQ(::stat(path("back").c_str(), &st), 0);
    // The date has been from the host file into the image and back to another host file.
    EXPECT_EQ(st.st_mtime, when);
}

TEST_F(mikorda_disk_cli, text_mode_turns_line_ends_around) {
    make_image();
    // The middle line ends in CR LF, which must become one line end on the Dragon, not two.
    const std::string unix_text = "line one\nline two\r\nline three\n";
    std::ofstream(path("t.txt")) << unix_text;
    ASSERT_EQ(disk({"put", "IMG", "t.txt", "/T", "--text"}).status, 0);
    const run_result raw = disk({"get", "IMG", "/T", "-"});
    EXPECT_EQ(raw.out, "line one\rline two\rline three\r") << "CR line ends on the Dragon";
    const run_result text = disk({"get", "IMG", "/T", "-", "--text"});
    // The CR LF of the middle line does not return: each CR comes back as a plain LF.
    EXPECT_EQ(text.out, "line one\nline two\nline three\n");
    const run_result ls = disk({"ls", "IMG", "-l"});
    // The size is listed in hexadecimal: 9 + 9 + 11 = 29 bytes is 1D, held in 1 sector.
    EXPECT_NE(ls.out.find("        1D     1 T"), std::string::npos) << "29 bytes\n" << ls.out;
}

TEST_F(mikorda_disk_cli, whole_trees_go_in_and_come_out) {
    make_image();
    const fs::path tree = path("tree");
    std::string deep = "tree";
    for (int i = 0; i < 8; ++i)
        deep += "/level" + std::to_string(i);
    fs::create_directories(path(deep));
    // 29 characters fill the whole name field of an RBF directory entry, here at the bottom of
    // eight nested directories.
    write_file(path(deep) / std::string(29, 'n'), pattern(3000, 1));
    write_file(tree / "a", pattern(1, 2));
    write_file(tree / "level0" / "b", pattern(256, 3));
    fs::create_directories(tree / "empty");
    // The target is an existing directory, the root, so the tree arrives in it under its own name.
    const run_result put = disk({"put", "IMG", "tree", "/", "-R"});
    ASSERT_EQ(put.status, 0) << describe(put);
    expect_clean();
    const run_result ls = disk({"ls", "IMG", "/TREE", "-R"});
    // The heading repeats the start of the path as it was typed, TREE, and gives the levels below
    // as they are stored.
    EXPECT_NE(ls.out.find("Directory of /TREE/level0/level1"), std::string::npos) << ls.out;

    const run_result get = disk({"get", "IMG", "/tree", "copy", "-R"});
    ASSERT_EQ(get.status, 0) << describe(get);
    // Walks the tree that went in, not the copy, so a file or an empty directory that got lost on
    // the way is noticed.
    for (const auto& e : fs::recursive_directory_iterator(tree)) {
        const fs::path rel = fs::relative(e.path(), tree);
        ASSERT_TRUE(fs::exists(path("copy") / rel)) << rel;
        if (e.is_regular_file()) {
            EXPECT_EQ(read_bytes(e.path()), read_bytes(path("copy") / rel)) << rel;
        }
    }
    EXPECT_FALSE(disk({"get", "IMG", "/tree", "x"}).status == 0) << "a directory needs -R";
    // Into a host directory that is there already, as put -R goes into one.
    fs::create_directory(path("into"));
    // The earlier copy went to a name that did not exist and became the tree itself; here the tree
    // goes inside, as into/tree.
    ASSERT_EQ(disk({"get", "IMG", "/tree", "into", "-R"}).status, 0);
    EXPECT_EQ(read_bytes(path("into") / "tree" / "a"), pattern(1, 2));
    EXPECT_FALSE(fs::exists(path("into") / "a"));

    // rm -R takes the whole tree and gives its space back.
    ASSERT_EQ(disk({"rm", "IMG", "/TREE", "-R"}).status, 0);
    expect_clean();
    // The same count as on a new image, so no sector of the tree stayed marked as used.
    EXPECT_NE(disk({"info", "IMG"}).out.find("Free:            8178 sectors"), std::string::npos);
}

TEST_F(mikorda_disk_cli, a_link_back_up_a_host_tree_is_not_followed) {
    make_image();
    fs::create_directories(path("tree") / "sub");
    write_file(path("tree") / "sub" / "f", pattern(10, 1));
    // The link's target is read from the directory it lies in, so it leads back to tree. Followed,
    // it would give tree/sub/up/sub/up and so on without end.
    fs::create_directory_symlink("..", path("tree") / "sub" / "up");
    const run_result put = disk({"put", "IMG", "tree", "/", "-R"});
    // The status tells that something was left out, though the rest of the tree was copied: f is
    // there in the listing below.
    EXPECT_EQ(put.status, 1);
    EXPECT_EQ(put.err, "mikorda-disk: tree/sub/up: not copied, it leads back to a directory "
                       "being copied\n");
    EXPECT_EQ(disk({"ls", "IMG", "/tree/sub"}).out, "f\n");
    expect_clean();
}

TEST_F(mikorda_disk_cli, get_writes_through_a_named_pipe_or_link_without_replacing_it) {
    make_image();
    write_file(path("f"), pattern(600, 1));
    ASSERT_EQ(disk({"put", "IMG", "f", "/F"}).status, 0);
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    // The reader is there before the copy starts, so the copy's open goes through.
    const int reader = ::open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const run_result get = disk({"get", "IMG", "/F", "pipe"});
    EXPECT_EQ(get.status, 0) << describe(get);
    EXPECT_TRUE(fs::is_fifo(path("pipe"))) << "the pipe is still there";
    // Larger than the 600 bytes expected, so that surplus bytes would be seen too.
    bytes got(1000);
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    // read gives -1 on failure, which would turn into a huge size if it were cast as it is.
    got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(got, pattern(600, 1));

    // A symbolic link (as /dev/stdout is) stays, and the file it leads to
    // gets the copy.
    write_file(path("target"), pattern(5, 9));
    fs::create_symlink("target", path("link"));
    ASSERT_EQ(disk({"get", "IMG", "/F", "link"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(path("link")));
    // The 5 bytes the target held before are gone, not just written over at the start.
    EXPECT_EQ(read_bytes(path("target")), pattern(600, 1));
}

TEST_F(mikorda_disk_cli, mkdir_mv_rm_and_attr) {
    make_image();
    write_file(path("f"), pattern(100, 1));
    // The names are taken in order, so /CMDS exists by the time /CMDS/SUB is made inside it.
    ASSERT_EQ(disk({"mkdir", "IMG", "/CMDS", "/CMDS/SUB"}).status, 0);
    ASSERT_EQ(disk({"put", "IMG", "f", "/CMDS/SUB/PROG"}).status, 0);
    // The target is a directory, so the file moves into it and keeps the name PROG.
    ASSERT_EQ(disk({"mv", "IMG", "/cmds/sub/prog", "/CMDS"}).status, 0);
    // A new name that differs only in case is a rename, of a file or a directory.
    const run_result recase = disk({"mv", "IMG", "/CMDS/PROG", "/cmds/Prog"});
    EXPECT_EQ(recase.status, 0) << describe(recase);
    EXPECT_EQ(disk({"mv", "IMG", "/cmds/sub", "/CMDS/Sub"}).status, 0);
    // Only the last part of the path is renamed: writing /cmds in the target leaves the parent as
    // CMDS, as the root listing further down shows.
    EXPECT_EQ(disk({"ls", "IMG", "/CMDS"}).out, "Sub/\nProg\n");
    // Trailing '/' asks for a directory: none is made up from the name.
    for (const std::vector<std::string>& into : std::vector<std::vector<std::string>>{
             {"mv", "IMG", "/CMDS/PROG", "/NODIR/"}, {"put", "IMG", "f", "/NODIR/"}}) {
        const run_result r = disk(into);
        EXPECT_EQ(r.status, 1) << into[0];
        EXPECT_EQ(r.err, "mikorda-disk: /NODIR/: no such directory\n") << into[0];
    }
    EXPECT_EQ(disk({"ls", "IMG"}).out, "CMDS/\n");
    // The letters stand for d, s, pe, pw, pr, e, w and r. A new file has ----r-wr; adding e and pe
    // gives --e-rewr, and taking away w and pr leaves --e--e-r.
    const run_result attr = disk({"attr", "IMG", "/CMDS/PROG", "e", "pe", "-w", "-pr"});
    ASSERT_EQ(attr.status, 0) << describe(attr);
    EXPECT_EQ(attr.out, "--e--e-r\n");
    EXPECT_EQ(disk({"attr", "IMG", "/CMDS/PROG"}).out, "--e--e-r\n");
    // A full set of eight letters replaces all the attributes at once, so pe goes although nothing
    // names it for removal.
    EXPECT_EQ(disk({"attr", "IMG", "/CMDS/PROG", "-----ewr"}).out, "-----ewr\n");
    const run_result bad = disk({"attr", "IMG", "/CMDS/PROG", "x"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("\"x\" is not an attribute"), std::string::npos) << bad.err;
    // A directory cannot be turned into a file by taking away its d.
    EXPECT_EQ(disk({"attr", "IMG", "/CMDS", "-d"}).status, 1);
    const run_result not_empty = disk({"rm", "IMG", "/CMDS"});
    EXPECT_EQ(not_empty.status, 1);
    EXPECT_EQ(not_empty.err, "mikorda-disk: /CMDS: directory not empty (use -R)\n");
    // With both things inside it removed, /CMDS can go in the next step without -R.
    ASSERT_EQ(disk({"rm", "IMG", "/CMDS/PROG", "/CMDS/SUB"}).status, 0);
    ASSERT_EQ(disk({"rm", "IMG", "/CMDS"}).status, 0);
    EXPECT_EQ(disk({"ls", "IMG"}).out, "");
    expect_clean();
}

TEST_F(mikorda_disk_cli, an_image_held_by_another_process_is_never_written) {
    make_image();
    write_file(path("f"), pattern(100, 1));
    ASSERT_EQ(disk({"put", "IMG", "f", "/F"}).status, 0);
    const bytes before = read_bytes(path("IMG"));
    // This test process holds the image as a server does while serving it.
    const int fd = ::open(path("IMG").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The lock is held through fd, which therefore stays open until the lock is given up below.
    auto lock = image_lock::try_lock(fd, lock_mode::exclusive, nullptr);
    ASSERT_TRUE(lock.has_value());
    // The process number is the test's own, since it is the test and not the program it runs that
    // holds the image.
    const std::string holder = "in use by process " + std::to_string(::getpid());
    // Every entry would change the image, including the repair and the forced create, and each
    // must name the holder and give up.
    for (const std::vector<std::string>& change :
         std::vector<std::vector<std::string>>{{"put", "IMG", "f", "/G"},
                                               {"rm", "IMG", "/F"},
                                               {"mkdir", "IMG", "/D"},
                                               {"mv", "IMG", "/F", "/H"},
                                               {"attr", "IMG", "/F", "e"},
                                               {"check", "IMG", "--repair"},
                                               {"create", "IMG", "--size", "1M", "--force"}}) {
        const run_result r = disk(change);
        EXPECT_EQ(r.status, 1) << change[0];
        EXPECT_NE(r.err.find(holder), std::string::npos) << change[0] << ": " << r.err;
        EXPECT_NE(r.err.find("not changed"), std::string::npos) << r.err;
    }
    // One comparison after all the refused commands: a single byte written by one of them would
    // show.
    EXPECT_EQ(read_bytes(path("IMG")), before);
    // Reading goes on, saying that the image is being served.
    const run_result ls = disk({"ls", "IMG"});
    EXPECT_EQ(ls.status, 0);
    EXPECT_EQ(ls.out, "F\n");
    EXPECT_NE(ls.err.find("is being served by process " + std::to_string(::getpid())),
              std::string::npos)
        << ls.err;
    // Held by another run of mikorda-disk (this process, so named for the
    // while), the image is being changed, not served.
    char own_name[16] = {};
    // The kernel fills in up to 16 bytes with the closing zero; the 12 characters of mikorda-disk
    // fit within that as well.
    ASSERT_EQ(::prctl(PR_GET_NAME, own_name), 0);
    ASSERT_EQ(::prctl(PR_SET_NAME, "mikorda-disk"), 0);
    // The borrowed name is needed only while this run looks up the holder; it is put back before
    // the result is checked.
    const run_result changing = disk({"ls", "IMG"});
    ::prctl(PR_SET_NAME, own_name);
    EXPECT_NE(changing.err.find("is being changed by process " + std::to_string(::getpid()) +
                                " (mikorda-disk)"),
              std::string::npos)
        << changing.err;
    // The lock is given up while its descriptor is still open, and only then is the descriptor
    // closed.
    lock.reset();
    ::close(fd);
    EXPECT_EQ(disk({"put", "IMG", "f", "/G"}).status, 0) << "free again";
}

// A copy stopped by a signal at whatever point it reaches: the image checks
// clean, and the file is either whole or absent, in the image and on the host.
TEST_F(mikorda_disk_cli, a_signal_mid_copy_leaves_everything_whole) {
    ASSERT_EQ(disk({"create", "IMG", "--size", "200M"}).status, 0);
    const bytes big = pattern(64 << 20, 5);
    write_file(path("big"), big);
    // The put comes first because the get that follows needs /BIG in the image.
    for (const bool is_put : {true, false}) {
        const std::vector<std::string> args =
            is_put ? std::vector<std::string>{MIKORDA_DISK_BIN, "put", "IMG", "big", "/BIG"}
                   : std::vector<std::string>{MIKORDA_DISK_BIN, "get", "IMG", "/BIG", "back"};
        // Started in the background, unlike disk(), which waits for the end, so that a signal can
        // reach it while it works. The program is passed apart from its arguments, hence the start
        // at the second entry.
        e2e::server_process run({MIKORDA_DISK_BIN,
                                 std::vector<std::string>(args.begin() + 1, args.end()), cwd_, cwd_,
                                 cwd_ / "signal.err"});
        ASSERT_TRUE(run.started());
        // How far the copy gets in this time differs from run to run, and it may even be finished;
        // the checks below therefore accept both endings.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        run.send_signal(SIGINT);
        // The result is empty if the program is still running after 30 seconds.
        const auto end = run.wait_exit(std::chrono::seconds(30));
        ASSERT_TRUE(end.has_value()) << "it ended";
        expect_clean();
        if (is_put) {
            const run_result back = disk({"get", "IMG", "/BIG", "-"});
            // A failed get is taken to mean that the file is absent; one that succeeds must bring
            // every byte.
            if (back.status == 0) {
                EXPECT_TRUE(bytes(back.out.begin(), back.out.end()) == big);
            }
            if (!end->exited_with(0)) {
                // Whole or absent: copy it in for the get that follows.
                (void)disk({"rm", "IMG", "/BIG"});
                ASSERT_EQ(disk({"put", "IMG", "big", "/BIG"}).status, 0);
            }
        } else {
            if (fs::exists(path("back"))) {
                EXPECT_TRUE(read_bytes(path("back")) == big);
            }
            // Looks through the whole directory, since a stopped get must leave neither half a
            // file under the final name nor its working copy under another.
            for (const auto& e : fs::directory_iterator(cwd_))
                EXPECT_EQ(e.path().filename().string().find(".mikorda-disk-"), std::string::npos)
                    << "a temporary was left: " << e.path();
        }
    }
}

TEST_F(mikorda_disk_cli, damaged_images_and_mistakes_give_one_line) {
    make_image();
    write_file(path("f"), pattern(600, 1));
    ASSERT_EQ(disk({"put", "IMG", "f", "/F"}).status, 0);
    // Clear the file's map bits (LSN 1 holds the map; the file sits past the root).
    bytes img = read_bytes(path("IMG"));
    // A map byte covers eight sectors here, so byte 2 stands for sectors 16 to 23. A new disk uses
    // LSN 0 to 13, so the system's own sectors stay marked and only the file's are affected.
    img[256 + 2] = 0x00;
    write_file(path("IMG"), img);
    const run_result check = disk({"check", "IMG"});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("used but not marked in the map"), std::string::npos) << check.out;
    const run_result repair = disk({"check", "IMG", "--repair"});
    // The repair ends with 0 because nothing is left wrong, and the plain check after it confirms
    // that.
    EXPECT_EQ(repair.status, 0) << describe(repair);
    EXPECT_NE(repair.out.find("the allocation map is mended"), std::string::npos) << repair.out;
    expect_clean();

    write_file(path("junk"), bytes(5000, 0xE5));
    struct mistake {
        std::vector<std::string> args;
        // 2 is for a command line that cannot be understood, such as an unknown command or a size
        // of "lots"; 1 is for one that is understood but cannot be carried out, such as 1000
        // bytes, which is 3.9 sectors.
        int status;
        std::string err;
    };
    const std::vector<mistake> mistakes = {
        {{"ls", "junk"}, 1, "junk: not an OS-9 RBF disk"},
        {{"ls", "missing"}, 1, "missing: No such file or directory"},
        {{"get", "IMG", "/NOPE"}, 1, "/NOPE: no such file or directory"},
        {{"put", "IMG", "nofile", "/X"}, 1, "nofile: No such file or directory"},
        {{"put", "IMG", "-", "/X"}, 1, "-: no such file; put copies a host file, not standard"},
        {{"create", "NEW", "--size", "1000"}, 1, "whole number of 256-byte sectors"},
        {{"create", "NEW", "--size", "9G"}, 1, "more than the RBF limit"},
        {{"create", "NEW", "--size", "lots"}, 2, "expected a size"},
        {{"frobnicate", "IMG"}, 2, "'frobnicate' is not a command (create, info, ls, get,"},
        {{"ls", "IMG", "--sector-size", "300"}, 2, "256 or 512"},
        {{"rm", "IMG", "/", "-R"}, 1, "/: the root directory cannot be removed"},
        {{"mv", "IMG", "/", "/F"}, 1, "/: the root directory cannot be moved"},
        {{"mkdir", "IMG", "/"}, 1, "/: already exists"},
        {{"get", "IMG", "/F", "IMG"}, 1, "IMG: is the image itself; not copied"},
    };
    for (const mistake& m : mistakes) {
        const run_result r = disk(m.args);
        EXPECT_EQ(r.status, m.status) << m.args[0] << " " << m.args[1] << "\n" << describe(r);
        EXPECT_NE(r.err.find(m.err), std::string::npos) << m.err << "\n" << r.err;
        // One line end exactly: the message stands alone, with no usage text after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The refused creates must not leave an empty or partial file behind.
    EXPECT_FALSE(fs::exists(path("NEW")));
    expect_clean();
}

// Where the image holds a directory entry with this name (end mark set).
std::size_t entry_at(const bytes& img, const std::string& name) {
    bytes raw(name.begin(), name.end());
    // RBF marks the end of a name by setting the top bit of its last character, so the 5 of DIR45
    // is stored as 0xB5 instead of 0x35. The name must not be empty, as back() needs a last byte.
    raw.back() |= 0x80;
    const auto at = std::search(img.begin(), img.end(), raw.begin(), raw.end());
    // The first match counts. If there is none the result is the size of the image, which the
    // caller has to test before using it as an index.
    return static_cast<std::size_t>(at - img.begin());
}

TEST_F(mikorda_disk_cli, a_root_that_is_not_a_directory_is_reported_and_its_files_kept) {
    make_image();
    write_file(path("f"), pattern(3000, 1));
    ASSERT_EQ(disk({"put", "IMG", "f", "/F"}).status, 0);
    const bytes whole = read_bytes(path("IMG"));
    // The root's descriptor (LSN 5 on this disk) loses its directory bit.
    bytes img = whole;
    // The first byte of a descriptor holds the attributes, and its top bit marks a directory.
    // Sector 5 begins at byte 1280; the other seven bits are kept.
    img[5 * 256] &= 0x7F;
    write_file(path("IMG"), img);
    // A plain listing, a recursive one and a copy all begin at the root, and all must stop with
    // the same message.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"ls", "IMG"}, {"ls", "IMG", "/", "-R", "-l"}, {"get", "IMG", "/", "x"}}) {
        const run_result r = disk(args);
        EXPECT_EQ(r.status, 1) << args[0] << "\n" << describe(r);
        EXPECT_EQ(r.err, "mikorda-disk: /: the root directory's descriptor is not a directory\n")
            << args[0];
    }
    // The walk cannot reach the files: the repair leaves their sectors marked.
    const run_result repair = disk({"check", "IMG", "--repair"});
    // Still 1 after --repair, because the damage to the root is reported and not mended.
    EXPECT_EQ(repair.status, 1);
    EXPECT_NE(repair.out.find("stay marked: the walk could not read every directory"),
              std::string::npos)
        << repair.out;
    // Compared with the damaged image, not the first one: freeing sectors that only seem unused
    // would have given away the file's own.
    EXPECT_EQ(read_bytes(path("IMG")), img) << "nothing written";
}

TEST_F(mikorda_disk_cli, names_with_control_characters_never_reach_the_terminal) {
    make_image();
    write_file(path("f"), pattern(10, 1));
    // Both names have five characters, the same as what replaces them below, so the entries keep
    // their length.
    ASSERT_EQ(disk({"mkdir", "IMG", "/DIR45"}).status, 0);
    ASSERT_EQ(disk({"put", "IMG", "f", "/DIR45/FILE5"}).status, 0);
    bytes img = read_bytes(path("IMG"));
    // Each begins with the escape character: the first sequence clears a terminal's screen, the
    // second begins a change of its window title.
    for (const auto& [name, hostile] :
         {std::pair{"DIR45", "\x1b[2JX"}, std::pair{"FILE5", "\x1b]0;X"}}) {
        const std::size_t at = entry_at(img, name);
        // Checked before anything is written, as a name that is not found gives an index past the
        // end.
        ASSERT_LT(at, img.size()) << name;
        for (std::size_t i = 0; i < 5; ++i)
            img[at + i] = static_cast<std::uint8_t>(hostile[i]);
        // The copied X has wiped out the end mark. Without it the name would run on into the bytes
        // that follow.
        img[at + 4] |= 0x80;
    }
    write_file(path("IMG"), img);
    // Commands that print names in different places: listings, the check's report and the messages
    // of a copy. Both output streams are searched each time.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"ls", "IMG", "-R"},
                                               {"ls", "IMG", "-l"},
                                               {"check", "IMG"},
                                               {"get", "IMG", "/", "out", "-R"}}) {
        const run_result r = disk(args);
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << args[0] << "\n" << describe(r);
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << args[0] << "\n" << describe(r);
    }
    // The escape character is shown as a question mark and the rest as it is; the slash marks a
    // directory, and the note tells that the name is not the real one.
    EXPECT_NE(disk({"ls", "IMG"}).out.find("?[2JX/ (damaged name)"), std::string::npos);
}

} // namespace
} // namespace mk::disk_test
