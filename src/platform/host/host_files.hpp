// Whole-file reads and writes on the host, for small files the program keeps
// for itself (the configuration record). Only regular files are read: the
// open does not block, so a FIFO or a device by that name reads as missing. A write replaces the
// file in one step (a new file beside it, synced, then renamed over it), so a crash never leaves a
// half-written file behind.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mk {

class host_files {
  public:
    // At most max_bytes from the start of path; nullopt if it cannot be
    // opened or read, or is not a regular file.
    std::optional<std::vector<std::uint8_t>> read_file(const std::string& path,
                                                       std::size_t max_bytes) const;
    // Replaces path's content by bytes (mode 0644 for a new file); false and
    // path unchanged if that failed.
    bool write_file(const std::string& path, std::span<const std::uint8_t> bytes) const;
    // Whether anything (a file, a directory, a dangling link) has this name.
    bool exists(const std::string& path) const;
    // mkdir -p (mode 0755); true if path is a directory afterwards. why,
    // when given, gets the system's reason otherwise.
    bool make_directories(const std::string& path, std::string* why = nullptr) const;
    // Whether new files can be made in the directory at path; why, when
    // given, gets the system's reason when they cannot.
    bool writable_directory(const std::string& path, std::string* why = nullptr) const;
};

} // namespace mk
