// Opening names beneath a root without following links: openat2 and the
// walk one component at a time give the same answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/rooted_path.hpp"
#include "temp_dir.hpp"

namespace mk {
namespace {

namespace fs = std::filesystem;

TEST(rooted_path, both_ways_open_plain_names_and_refuse_every_link) {
    const test::temp_dir scratch("mk_rooted");
    const fs::path& base = scratch.path();
    fs::create_directories(base / "root" / "dir");
    std::ofstream(base / "root" / "dir" / "f.txt") << "x";
    std::ofstream(base / "out.txt") << "y";
    fs::create_symlink("dir", base / "root" / "dirlink");
    fs::create_symlink("dir/f.txt", base / "root" / "filelink");
    fs::create_symlink(base / "out.txt", base / "root" / "outlink");
    const std::string root = (base / "root").string();

    struct open_case {
        const char* below;
        int flags;
        int expected_errno; // 0: opens
    };
    const open_case cases[] = {
        {"dir/f.txt", O_RDONLY, 0},
        {"dir", O_RDONLY | O_DIRECTORY, 0},
        {"", O_RDONLY | O_DIRECTORY, 0},
        {"dir/new.txt", O_WRONLY | O_CREAT, 0},
        {"dirlink/f.txt", O_RDONLY, ENOTDIR}, // a link on the way
        {"filelink", O_RDONLY, ELOOP},        // a link as the last name
        {"outlink", O_WRONLY | O_CREAT, ELOOP},
        {"dir/missing.txt", O_RDONLY, ENOENT},
    };
    for (const bool by_hand : {false, true}) {
        for (const auto& c : cases) {
            const rooted_path p(root, c.below);
            errno = 0;
            const int fd = by_hand ? p.open_by_hand(c.flags, 0644) : p.open(c.flags, 0644);
            const int e = errno;
            if (fd >= 0) ::close(fd);
            const std::string what = std::string(by_hand ? "by hand: " : "openat2: ") + c.below;
            if (c.expected_errno == 0) {
                EXPECT_GE(fd, 0) << what << ": " << std::strerror(e);
            } else {
                EXPECT_LT(fd, 0) << what;
                // openat2 reports a link on the way as ELOOP; the walk as
                // ENOTDIR (O_DIRECTORY on a link). Either way it is refused.
                if (!by_hand && c.expected_errno == ENOTDIR)
                    EXPECT_EQ(e, ELOOP) << what;
                else
                    EXPECT_EQ(e, c.expected_errno) << what;
            }
        }
        fs::remove(base / "root" / "dir" / "new.txt");
    }
    std::ifstream out(base / "out.txt");
    std::string content;
    out >> content;
    EXPECT_EQ(content, "y");
    EXPECT_EQ(rooted_path(root, "dir/f.txt").full(), root + "/dir/f.txt");
    EXPECT_EQ(rooted_path("/", "etc").full(), "/etc");
    fs::remove_all(base);
}

} // namespace
} // namespace mk
