// The image lock: exclusive against everyone, shared among readers, the lock
// tied to the object and not the caller's descriptor, and the holder found by
// pid and name, in this process or another.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/image_lock.hpp"
#include "temp_dir.hpp"

namespace mk {
namespace {

namespace fs = std::filesystem;

std::string own_program_name() {
    std::ifstream in("/proc/self/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

class image_lock_test : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = scratch_.path();
        path_ = (dir_ / "HDISK0.BIN").string();
        std::ofstream(path_) << "image";
    }
    void TearDown() override {
        for (const int fd : fds_)
            ::close(fd);
    }
    // A separate open of the image: its own open file, so its own lock owner.
    int open_image(int flags = O_RDWR) {
        const int fd = ::open(path_.c_str(), flags | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        fds_.push_back(fd);
        return fd;
    }

    test::temp_dir scratch_{"mk_image_lock"};
    fs::path dir_;
    std::string path_;
    std::vector<int> fds_;
};

TEST_F(image_lock_test, exclusive_excludes_everyone_and_shared_only_writers) {
    struct mode_case {
        lock_mode first;
        lock_mode second;
        bool second_taken;
    };
    const mode_case cases[] = {
        {lock_mode::exclusive, lock_mode::exclusive, false},
        {lock_mode::exclusive, lock_mode::shared, false},
        {lock_mode::shared, lock_mode::exclusive, false},
        {lock_mode::shared, lock_mode::shared, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.first) * 2 + static_cast<int>(c.second));
        lock_holder holder;
        auto first = image_lock::try_lock(open_image(), c.first, &holder);
        ASSERT_TRUE(first.has_value());
        EXPECT_TRUE(first->held());
        EXPECT_EQ(first->mode(), c.first);
        // A second descriptor in the same process is a different owner.
        auto second = image_lock::try_lock(open_image(), c.second, &holder);
        EXPECT_EQ(second.has_value(), c.second_taken);
        if (!c.second_taken) {
            EXPECT_EQ(holder.error, 0);
            ASSERT_TRUE(holder.known);
            EXPECT_EQ(holder.pid, static_cast<long>(::getpid()));
            EXPECT_EQ(holder.program, own_program_name());
        }
    }
}

TEST_F(image_lock_test, the_lock_lasts_as_long_as_the_object_not_the_descriptor) {
    const int fd = open_image();
    auto lock = image_lock::try_lock(fd, lock_mode::exclusive, nullptr);
    ASSERT_TRUE(lock.has_value());
    // The caller closing its descriptor does not let anyone in.
    ::close(fd);
    fds_.erase(std::find(fds_.begin(), fds_.end(), fd));
    EXPECT_FALSE(image_lock::try_lock(open_image(), lock_mode::shared, nullptr).has_value());

    // Moving hands the lock over; the moved-from object holds nothing.
    image_lock moved = std::move(*lock);
    EXPECT_FALSE(lock->held());
    lock.reset();
    EXPECT_FALSE(image_lock::try_lock(open_image(), lock_mode::shared, nullptr).has_value());

    moved.release();
    EXPECT_FALSE(moved.held());
    EXPECT_TRUE(image_lock::try_lock(open_image(), lock_mode::exclusive, nullptr).has_value());
}

TEST_F(image_lock_test, release_on_destruction_lets_the_next_writer_in) {
    const int keep = open_image();
    {
        auto lock = image_lock::try_lock(keep, lock_mode::exclusive, nullptr);
        ASSERT_TRUE(lock.has_value());
        EXPECT_FALSE(image_lock::try_lock(open_image(), lock_mode::exclusive, nullptr));
    }
    // Unlocked although the caller's descriptor of that open file stays open.
    EXPECT_TRUE(image_lock::try_lock(open_image(), lock_mode::exclusive, nullptr).has_value());
}

TEST_F(image_lock_test, a_mode_the_descriptor_cannot_take_is_an_error_not_a_holder) {
    struct access_case {
        int flags;
        lock_mode mode;
    };
    const access_case cases[] = {
        {O_RDONLY, lock_mode::exclusive},
        {O_WRONLY, lock_mode::shared},
    };
    for (const auto& c : cases) {
        lock_holder holder;
        EXPECT_FALSE(image_lock::try_lock(open_image(c.flags), c.mode, &holder).has_value());
        EXPECT_EQ(holder.error, EBADF);
        EXPECT_FALSE(holder.known);
    }
    lock_holder holder;
    EXPECT_FALSE(image_lock::try_lock(-1, lock_mode::shared, &holder).has_value());
    EXPECT_EQ(holder.error, EBADF);
}

// A child process that opens the image itself, locks it (OFD or a traditional
// POSIX lock, which conflict with each other), names itself, says so on a pipe
// and waits to be killed.
pid_t lock_in_child(const std::string& path, int command, short type, const char* name) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::prctl(PR_SET_NAME, name);
        const int fd = ::open(path.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        const char ok = (fd >= 0 && ::fcntl(fd, command, &fl) == 0) ? 'y' : 'n';
        if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 'n';
    const bool told = ::read(ready[0], &ok, 1) == 1;
    ::close(ready[0]);
    if (!told || ok != 'y') {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        return -1;
    }
    return child;
}

TEST_F(image_lock_test, a_holder_in_another_process_is_found_and_leaves_with_it) {
    struct child_case {
        int command;
        short type;
        lock_mode blocked;
    };
    const child_case cases[] = {
        {F_OFD_SETLK, F_WRLCK, lock_mode::shared},
        {F_OFD_SETLK, F_RDLCK, lock_mode::exclusive},
        {F_SETLK, F_WRLCK, lock_mode::exclusive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command == F_SETLK ? "posix" : "ofd");
        const pid_t child = lock_in_child(path_, c.command, c.type, "mk-holder");
        ASSERT_GT(child, 0);
        lock_holder holder;
        EXPECT_FALSE(image_lock::try_lock(open_image(), c.blocked, &holder).has_value());
        EXPECT_EQ(holder.error, 0);
        EXPECT_TRUE(holder.known);
        EXPECT_EQ(holder.pid, static_cast<long>(child));
        EXPECT_EQ(holder.program, "mk-holder");
        EXPECT_EQ(describe_holder(holder), "process " + std::to_string(child) + " (mk-holder)");

        // A holder that is killed leaves no lock behind.
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        EXPECT_TRUE(image_lock::try_lock(open_image(), lock_mode::exclusive, nullptr).has_value());
    }
}

TEST(image_lock_words, the_holder_is_named_as_far_as_it_is_known) {
    EXPECT_EQ(describe_holder(lock_holder{}), "another process");
    EXPECT_EQ(describe_holder(lock_holder{true, 42, "", 0}), "process 42");
    EXPECT_EQ(describe_holder(lock_holder{true, 42, "mikorda-lpt", 0}), "process 42 (mikorda-lpt)");
}

} // namespace
} // namespace mk
