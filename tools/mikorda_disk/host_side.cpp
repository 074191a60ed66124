// Host files and dates for the copies.
#include "mikorda_disk/host_side.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace mk::disk {

// Carries bytes and dates between the host's form and OS-9's. host_input notes size, time and
// permission at open and then hands out bytes. host_output picks one of three routes at open
// (standard output, in place, or a temporary) and records it in to_stdout_, in_place_ and temp_,
// which commit and the destructor go by. The order is open, write, then one commit; without the
// commit a temporary is thrown away. Dates hold the year as one byte counted from 1900, so years
// are clamped to 1900 to 2155.
rbf::os9_date os9_date_of(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    const int year = std::clamp(tm.tm_year, 0, 255);
    return {static_cast<std::uint8_t>(year), static_cast<std::uint8_t>(tm.tm_mon + 1),
            static_cast<std::uint8_t>(tm.tm_mday), static_cast<std::uint8_t>(tm.tm_hour),
            static_cast<std::uint8_t>(tm.tm_min)};
}

// Fields out of range are pulled in, not refused: month 0 becomes January, hour 99 becomes 23. A
// day past the end of its month is left for mktime to roll over, so 31 April comes out as 1 May.
std::time_t time_of(const std::array<std::uint8_t, 5>& d) {
    std::tm tm{};
    tm.tm_year = d[0];
    tm.tm_mon = std::clamp<int>(d[1], 1, 12) - 1;
    tm.tm_mday = std::clamp<int>(d[2], 1, 31);
    tm.tm_hour = std::min<int>(d[3], 23);
    tm.tm_min = std::min<int>(d[4], 59);
    // -1 makes mktime work out whether summer time applies on that date; 0 would put summer dates
    // an hour off.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

rbf::os9_date now_date() {
    return os9_date_of(std::time(nullptr));
}

// The CR of a CR LF pair is dropped and the LF then becomes the CR. A pair split over two calls
// would come out as two CRs, so the whole text has to be passed at once.
std::vector<std::uint8_t> to_os9_text(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        out.push_back(bytes[i] == '\n' ? std::uint8_t{'\r'} : bytes[i]);
    }
    return out;
}

// One byte out for each byte in, so the length does not change and the text may be converted in
// pieces.
std::vector<std::uint8_t> from_os9_text(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    for (auto& b : out)
        if (b == '\r') b = '\n';
    return out;
}

bool host_input::open(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // "-" is standard output for get, but put needs a file's size first.
        error = path + ": " +
                (path == "-" && errno == ENOENT ? "no such file; put copies a host file, not "
                                                  "standard input"
                                                : std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    in_.open(path, std::ios::binary);
    if (!in_) {
        error = path + ": cannot be read";
        return false;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    modified_ = st.st_mtime;
    executable_ = (st.st_mode & S_IXUSR) != 0;
    return true;
}

// A short read counts as a failure, so a file that shrank after open took its size is noticed.
bool host_input::read(std::span<std::uint8_t> out) {
    in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<std::size_t>(in_.gcount()) == out.size();
}

// Asks for the full size_ from the current position, so it has to come before any other read.
std::optional<std::vector<std::uint8_t>> host_input::read_all() {
    std::vector<std::uint8_t> bytes(size_);
    if (!read(bytes)) return std::nullopt;
    return bytes;
}

bool host_output::open(const std::string& path, bool named, std::string& error) {
    path_ = path;
    if (path == "-") {
        to_stdout_ = true;
        fd_ = STDOUT_FILENO;
        return true;
    }
    struct stat st {};
    // stat follows links, so a link to a device is handled as the device itself.
    if (named && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        // A device or a pipe (/dev/null, a FIFO) is written as it is: a
        // file put in its place would take it away.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        in_place_ = true;
        return true;
    }
    // Through a symbolic link (/dev/stdout to a file, say) the file it
    // leads to is replaced, and the link stays.
    char real[PATH_MAX];
    if (named && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
        ::realpath(path.c_str(), real) != nullptr)
        path_ = real;
    // Beside the target means on the same file system, which the rename in commit depends on.
    temp_ = path_ + ".mikorda-disk-XXXXXX";
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) {
        error = path + ": " + std::strerror(errno);
        temp_.clear();
        return false;
    }
    ::fchmod(fd_, 0644);
    return true;
}

// The system may take fewer bytes than offered, so the loop goes on from done. A call broken off
// by a signal is repeated; a result of 0 is a failure, or the loop could spin forever.
bool host_output::write(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool host_output::commit(std::optional<std::time_t> modified, std::string& error) {
    if (to_stdout_) return true;
    if (in_place_) {
        const int fd = fd_;
        // Cleared before the close, so the destructor does not close the same number again even if
        // this close fails.
        fd_ = -1;
        if (::close(fd) != 0) {
            error = path_ + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    if (modified) {
        // Set after the last write, which would move the time again, and while the descriptor is
        // still open. UTIME_OMIT leaves the access time alone.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {*modified, 0}};
        ::futimens(fd_, times);
    }
    // Some file systems report a failed write only at close, so the target is not replaced until
    // this has succeeded.
    if (::close(fd_) != 0) {
        fd_ = -1;
        error = path_ + ": " + std::strerror(errno);
        return false;
    }
    fd_ = -1;
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        error = path_ + ": " + std::strerror(errno);
        return false;
    }
    // The temporary's name is gone now, and an empty temp_ tells the destructor so. After a failed
    // close or rename it stays set, and the destructor removes the file.
    temp_.clear();
    return true;
}

host_output::~host_output() {
    if (!to_stdout_ && fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

} // namespace mk::disk
