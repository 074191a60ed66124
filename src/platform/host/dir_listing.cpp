// An open listing of a host directory over opendir/readdir, rewindable, that
// passes over names too long for the Dragon's one-byte name length.
#include "platform/host/dir_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace mk {
namespace {

DIR* as_dir(void* p) {
    return static_cast<DIR*>(p);
}

} // namespace

dir_listing::~dir_listing() {
    close();
}

dir_listing::dir_listing(dir_listing&& other) noexcept : dir_(std::exchange(other.dir_, nullptr)) {}

dir_listing& dir_listing::operator=(dir_listing&& other) noexcept {
    if (this != &other) {
        close();
        dir_ = std::exchange(other.dir_, nullptr);
    }
    return *this;
}

bool dir_listing::open(const std::string& path) {
    close();
    if (path.find('\0') != std::string::npos) return false;
    // opendir opens with O_DIRECTORY: anything but a directory fails at once.
    dir_ = ::opendir(path.c_str());
    return dir_ != nullptr;
}

bool dir_listing::open(const rooted_path& path) {
    close();
    const int fd = path.open(O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    dir_ = ::fdopendir(fd);
    if (dir_ == nullptr) ::close(fd);
    return dir_ != nullptr;
}

void dir_listing::close() {
    if (dir_ == nullptr) return;
    ::closedir(as_dir(dir_));
    dir_ = nullptr;
}

std::optional<std::string> dir_listing::next() {
    if (dir_ == nullptr) return std::nullopt;
    while (const dirent* e = ::readdir(as_dir(dir_))) {
        const std::size_t length = std::strlen(e->d_name);
        if (length <= max_name) return std::string(e->d_name, length);
    }
    return std::nullopt;
}

void dir_listing::rewind() {
    if (dir_ != nullptr) ::rewinddir(as_dir(dir_));
}

} // namespace mk
