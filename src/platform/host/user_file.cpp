// open(2) with the flags of the C mode, non-blocking so that a FIFO cannot
// hold the open; then the regular-file check and a stdio stream on the
// descriptor.
#include "platform/host/user_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mk {
namespace {

// What parse_mode() makes of a C mode: flags for open(), and truncation kept apart so that it can
// wait for the file check.
struct open_mode {
    int flags = 0;
    bool truncate = false;
    std::string stdio; // the mode for fdopen, without 't'
};

bool parse_mode(const char* mode, open_mode& out) {
    if (mode == nullptr) return false;
    bool update = false;
    // '+', 'b' and 't' may come in any order after the first letter, so "r+b" and "rb+" both give
    // O_RDWR and "r+".
    for (const char* p = mode + 1; *p != '\0'; ++p) {
        if (*p == '+')
            update = true;
        else if (*p != 'b' && *p != 't')
            return false;
    }
    switch (mode[0]) {
    case 'r':
        out.flags = update ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        out.flags = (update ? O_RDWR : O_WRONLY) | O_CREAT;
        // O_TRUNC is left out of the flags; open_user_file() cuts the file once it is known to be
        // a regular one.
        out.truncate = true;
        break;
    case 'a':
        out.flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        return false;
    }
    out.stdio = std::string(1, mode[0]) + (update ? "+" : "");
    return true;
}

} // namespace

// On success why is left untouched.
file_handle open_user_file(const std::string& path, const char* mode, std::string* why) {
    const auto refuse = [why](const char* reason) {
        if (why != nullptr) *why = reason;
        return file_handle{};
    };
    open_mode m;
    if (!parse_mode(mode, m)) return refuse("not a file mode");
    // c_str() would end at an embedded NUL and open a different name from the one given.
    if (path.empty() || path.find('\0') != std::string::npos) return refuse("not a file name");
    const int fd = ::open(path.c_str(), m.flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) return refuse(std::strerror(errno));
    // Checks the opened descriptor rather than the path, so the answer holds for this very file
    // even if the name is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close() may change errno.
        const int e = errno;
        ::close(fd);
        return refuse(std::strerror(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    }
    // O_NONBLOCK was needed only for the open, so it is cleared before stdio gets the descriptor.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0 ||
        (m.truncate && ::ftruncate(fd, 0) != 0)) {
        const int e = errno;
        ::close(fd);
        return refuse(std::strerror(e));
    }
    std::FILE* f = ::fdopen(fd, m.stdio.c_str());
    if (f == nullptr) {
        const int e = errno;
        ::close(fd);
        return refuse(std::strerror(e));
    }
    // The stream now owns the descriptor, and the handle's fclose() closes both.
    return file_handle(f);
}

} // namespace mk
