// Whole-file OFD locks on disk images, and finding who holds one.
#include "platform/host/image_lock.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace mk {
namespace {

struct flock whole_file(short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // to the end of the file, however far it grows
    fl.l_pid = 0; // must be 0 for the OFD commands
    return fl;
}

int set_lock(int fd, short type) {
    struct flock fl = whole_file(type);
    int rc = 0;
    do {
        rc = ::fcntl(fd, F_OFD_SETLK, &fl);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// A name of all digits, as /proc's process and descriptor entries are.
bool all_digits(const char* name) {
    if (name[0] == '\0') return false;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
    }
    return true;
}

std::string program_name(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// True if the fdinfo text shows a lock (OFD or POSIX, the kinds that conflict
// with ours) on the file whose "MAJ:MIN:INODE" is key. The lines read
// "lock:\t1: OFDLCK  ADVISORY  WRITE -1 08:01:1234 0 EOF".
bool shows_lock_on(std::istream& fdinfo, const std::string& key) {
    std::string line;
    while (std::getline(fdinfo, line)) {
        if (line.rfind("lock:", 0) != 0) continue;
        std::istringstream fields(line.substr(5));
        std::string number, kind, advisory, access, pid, file;
        if (!(fields >> number >> kind >> advisory >> access >> pid >> file)) continue;
        if (kind != "OFDLCK" && kind != "POSIX") continue;
        if (file == key) return true;
    }
    return false;
}

// The process whose fdinfo shows the lock, scanning every process we may read.
std::optional<long> scan_fdinfo(const std::string& key) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return std::nullopt;
    std::optional<long> found;
    while (!found) {
        const dirent* entry = ::readdir(proc);
        if (entry == nullptr) break;
        if (!all_digits(entry->d_name)) continue;
        const std::string fd_dir = "/proc/" + std::string(entry->d_name) + "/fdinfo";
        DIR* fds = ::opendir(fd_dir.c_str());
        if (fds == nullptr) continue; // gone, or another user's
        while (const dirent* fd_entry = ::readdir(fds)) {
            if (!all_digits(fd_entry->d_name)) continue;
            std::ifstream info(fd_dir + "/" + fd_entry->d_name);
            if (info && shows_lock_on(info, key)) {
                found = std::strtol(entry->d_name, nullptr, 10);
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

} // namespace

std::optional<image_lock> image_lock::try_lock(int fd, lock_mode mode, lock_holder* holder_out) {
    lock_holder none;
    lock_holder& holder = holder_out != nullptr ? *holder_out : none;
    holder = lock_holder{};
    // Our own descriptor of the same open file: the lock then lasts as long
    // as this object, whatever the caller does with fd, and release() never
    // touches a descriptor number the caller may have reused.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        holder.error = errno;
        return std::nullopt;
    }
    const short type = mode == lock_mode::exclusive ? F_WRLCK : F_RDLCK;
    if (set_lock(own, type) == 0) return image_lock(own, mode);
    const int err = errno;
    if (err != EAGAIN && err != EACCES) {
        ::close(own);
        holder.error = err;
        return std::nullopt;
    }
    if (holder_out != nullptr) {
        // A traditional POSIX lock names its process here; an OFD lock (-1)
        // must be looked up.
        struct flock probe = whole_file(type);
        if (::fcntl(own, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid > 0) {
            holder.known = true;
            holder.pid = probe.l_pid;
            holder.program = program_name(probe.l_pid);
        } else {
            holder = find_lock_holder(own);
        }
    }
    ::close(own);
    return std::nullopt;
}

image_lock::image_lock(image_lock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), mode_(other.mode_) {}

image_lock& image_lock::operator=(image_lock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        mode_ = other.mode_;
    }
    return *this;
}

image_lock::~image_lock() {
    release();
}

void image_lock::release() {
    if (fd_ < 0) return;
    // Unlock explicitly: the caller's descriptor shares the open file and
    // would otherwise keep it locked after ours is closed.
    set_lock(fd_, F_UNLCK);
    ::close(fd_);
    fd_ = -1;
}

std::string describe_holder(const lock_holder& holder) {
    if (!holder.known) return "another process";
    std::string text = "process " + std::to_string(holder.pid);
    if (!holder.program.empty()) text += " (" + holder.program + ")";
    return text;
}

lock_holder find_lock_holder(int fd) {
    lock_holder holder;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return holder;
    char key[64];
    std::snprintf(key, sizeof key, "%02x:%02x:%llu", ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    const std::optional<long> pid = scan_fdinfo(key);
    if (!pid) return holder;
    holder.known = true;
    holder.pid = *pid;
    holder.program = program_name(*pid);
    return holder;
}

} // namespace mk
