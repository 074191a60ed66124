// An open listing of a host directory: its entries one after the other, in
// the order the file system keeps them ("." and ".." included), rewindable to
// the first. Names longer than max_name bytes are passed over, since the
// Dragon receives a name with a one-byte length that counts its CR.
#pragma once

#include <optional>
#include <string>

#include "platform/host/rooted_path.hpp"

namespace mk {

class dir_listing {
  public:
    static constexpr std::size_t max_name = 254;

    dir_listing() = default;
    ~dir_listing();
    dir_listing(const dir_listing&) = delete;
    dir_listing& operator=(const dir_listing&) = delete;
    dir_listing(dir_listing&& other) noexcept;
    dir_listing& operator=(dir_listing&& other) noexcept;

    // Opens a listing of the directory at path; false, nothing open, if it
    // is not a directory that can be read.
    bool open(const std::string& path);
    // The same beneath a drive's root, following no link on the way.
    bool open(const rooted_path& path);
    bool is_open() const { return dir_ != nullptr; }
    void close();
    // The next entry's name; nullopt when the listing has run out.
    std::optional<std::string> next();
    // Back to the first entry (the directory is read afresh).
    void rewind();

  private:
    void* dir_ = nullptr; // DIR*
};

} // namespace mk
