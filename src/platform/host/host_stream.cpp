// A buffered binary file stream over a regular host file: open(2) with the
// flags the C mode stands for (non-blocking, so a FIFO cannot hold the open;
// beneath a drive's root for the Dragon's names), a check that the file is
// regular, then a stdio stream on the descriptor.
#include "platform/host/host_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/host/positioned_io.hpp"

namespace mk {
namespace {

struct mode_flags {
    const char* mode;
    int flags;
    bool truncate;
};

constexpr mode_flags mode_table[] = {
    {"rb", O_RDONLY, false},
    {"r+b", O_RDWR, false},
    {"wb", O_WRONLY | O_CREAT, true},
    {"w+b", O_RDWR | O_CREAT, true},
};

const mode_flags* find_mode(const char* mode) {
    if (mode == nullptr) return nullptr;
    for (const mode_flags& m : mode_table)
        if (std::strcmp(m.mode, mode) == 0) return &m;
    return nullptr;
}

} // namespace

host_stream::~host_stream() {
    close();
}

host_stream::host_stream(host_stream&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      last_op_(std::exchange(other.last_op_, last_op::none)) {}

host_stream& host_stream::operator=(host_stream&& other) noexcept {
    if (this != &other) {
        close();
        file_ = std::exchange(other.file_, nullptr);
        last_op_ = std::exchange(other.last_op_, last_op::none);
    }
    return *this;
}

bool host_stream::open(const std::string& path, const char* mode) {
    close();
    const mode_flags* m = find_mode(mode);
    if (m == nullptr || path.find('\0') != std::string::npos) return false;
    const int fd = ::open(path.c_str(), m->flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    return adopt(fd, m->truncate, m->mode);
}

bool host_stream::open(const rooted_path& path, const char* mode) {
    close();
    const mode_flags* m = find_mode(mode);
    if (m == nullptr) return false;
    const int fd = path.open(m->flags | O_NONBLOCK | O_NOCTTY, 0644);
    return adopt(fd, m->truncate, m->mode);
}

bool host_stream::adopt(int fd, bool truncate, const char* mode) {
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // An empty file (one just created, most often) is left as it is: a cut
    // to 0 would change nothing in it, yet ext4 would take it for a file
    // being replaced and write the whole file out at its close.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0 ||
        (truncate && st.st_size != 0 && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return false;
    }
    file_ = ::fdopen(fd, mode);
    if (file_ == nullptr) {
        ::close(fd);
        return false;
    }
    last_op_ = last_op::none;
    return true;
}

void host_stream::close() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
    last_op_ = last_op::none;
}

void host_stream::prepare(last_op next) {
    // An update stream needs a flush or a seek between a write and a read
    // (and a seek between a read and a write) to keep its buffer honest.
    if (last_op_ == last_op::write && next == last_op::read) std::fflush(file_);
    if (last_op_ == last_op::read && next == last_op::write) ::fseeko(file_, 0, SEEK_CUR);
    last_op_ = next;
}

std::size_t host_stream::read(std::uint8_t* data, std::size_t n) {
    if (file_ == nullptr || n == 0) return 0;
    prepare(last_op::read);
    return std::fread(data, 1, n, file_);
}

long host_stream::read_line(std::uint8_t* data, std::size_t room) {
    if (file_ == nullptr) return -1;
    if (room == 0) return 0;
    if (room == 1) {
        data[0] = 0;
        return 0;
    }
    prepare(last_op::read);
    std::size_t count = 0;
    while (count + 1 < room) {
        const int c = std::getc(file_);
        if (c == EOF) break;
        data[count++] = static_cast<std::uint8_t>(c);
        if (c == '\n') break;
    }
    data[count] = 0;
    // A read error, or the end met before the first byte.
    if (std::ferror(file_) != 0 || count == 0) return -1;
    return static_cast<long>(count);
}

std::size_t host_stream::write(const std::uint8_t* data, std::size_t n) {
    if (file_ == nullptr || n == 0) return 0;
    prepare(last_op::write);
    if (n < direct_write_size) return std::fwrite(data, 1, n, file_);
    // A large block goes to the descriptor itself, in one system call and
    // without a copy through the stream's buffer: first what the stream
    // holds (its writes, or the read-ahead it gives back), then the block
    // at the stream's position, then the stream is placed after it.
    if (std::fflush(file_) != 0) return 0;
    const off_t at = ::ftello(file_);
    if (at < 0) return 0;
    // Fewer bytes when the file stops taking them (out of space, a failing device).
    const std::size_t written =
        positioned_io::write_some_at(::fileno(file_), static_cast<std::uint64_t>(at), {data, n});
    // Placed after what was written, the stream goes on from there; one
    // that cannot be placed must not write over the block, so the whole
    // write counts as failed.
    if (::fseeko(file_, at + static_cast<off_t>(written), SEEK_SET) != 0) return 0;
    return written;
}

bool host_stream::flush() {
    return file_ != nullptr && std::fflush(file_) == 0;
}

bool host_stream::seek(std::uint64_t position) {
    if (file_ == nullptr ||
        position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return false;
    last_op_ = last_op::none;
    return ::fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0;
}

std::optional<std::uint64_t> host_stream::position() {
    if (file_ == nullptr) return std::nullopt;
    const off_t p = ::ftello(file_);
    if (p < 0) return std::nullopt;
    return static_cast<std::uint64_t>(p);
}

bool host_stream::at_end() const {
    return file_ != nullptr && std::feof(file_) != 0;
}

std::optional<std::uint64_t> host_stream::stored_size() {
    if (file_ == nullptr) return std::nullopt;
    std::fflush(file_);
    struct stat st {};
    if (::fstat(::fileno(file_), &st) != 0 || st.st_size < 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool host_stream::set_size(std::uint64_t size) {
    if (file_ == nullptr || size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return false;
    const off_t here = ::ftello(file_);
    if (here < 0 || std::fflush(file_) != 0) return false;
    if (::ftruncate(::fileno(file_), static_cast<off_t>(size)) != 0) return false;
    // Re-seek to the same place so no bytes read ahead from before the cut
    // (or the extension) are delivered later.
    last_op_ = last_op::none;
    return ::fseeko(file_, here, SEEK_SET) == 0;
}

} // namespace mk
