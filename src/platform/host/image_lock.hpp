// A whole-file lock on a disk image, so that two programs never write one
// image at once: a writer holds it exclusive, a reader shared. Any number of
// readers may share an image; a writer excludes everyone else.
//
// The lock is an open-file-description lock (Linux OFD lock, F_OFD_SETLK) on
// the whole file. It belongs to the open file, not to the process, so two
// descriptors opened separately conflict even within one process, and it goes
// away by itself when the holder exits or is killed. Every program that opens
// images (the server, mikorda-disk) takes this same lock, so they exclude each
// other.
//
// Taking the lock never waits. When another open file holds it, the holder is
// looked up where the system shows it (/proc/PID/fdinfo of the processes this
// user can see) so the refusal can name the process.
#pragma once

#include <optional>
#include <string>

namespace mk {

enum class lock_mode { shared, exclusive };

// Who holds a lock that could not be taken, as far as it can be found.
struct lock_holder {
    bool known = false;  // pid and program were found
    long pid = 0;        // the holding process
    std::string program; // its name (/proc/PID/comm), empty if unreadable
    // 0 when the lock is held by another open file; otherwise the errno that
    // kept the lock from being tried at all (ENOLCK: the file system does not
    // lock; EBADF: the descriptor's access does not allow the mode).
    int error = 0;
};

class image_lock {
  public:
    // Tries (never waits) to take the lock on an open file descriptor: shared
    // needs it open for reading, exclusive for writing. The lock lives as long
    // as this object (move-only) and is released by its destructor or
    // release(); closing fd meanwhile does not release it. On failure, when
    // holder_out is given, it says who holds the image (or why no lock could
    // be tried).
    static std::optional<image_lock> try_lock(int fd, lock_mode mode, lock_holder* holder_out);

    image_lock(const image_lock&) = delete;
    image_lock& operator=(const image_lock&) = delete;
    image_lock(image_lock&& other) noexcept;
    image_lock& operator=(image_lock&& other) noexcept;
    ~image_lock();

    // Drops the lock now; the object then holds nothing.
    void release();
    bool held() const { return fd_ >= 0; }
    lock_mode mode() const { return mode_; }

  private:
    image_lock(int fd, lock_mode mode) : fd_(fd), mode_(mode) {}

    int fd_ = -1; // our own duplicate of the locked descriptor
    lock_mode mode_ = lock_mode::shared;
};

// The holder in words for a one-line message: "process 1234 (mikorda-lpt)",
// "process 1234" when its name is unreadable, "another process" when unknown.
std::string describe_holder(const lock_holder& holder);

// Looks up which process holds a lock on the file open as fd: the first
// process whose open files show an OFD or POSIX lock on the same device and
// inode. Empty-handed (known false) when none is visible, e.g. the holder
// belongs to another user.
lock_holder find_lock_holder(int fd);

} // namespace mk
