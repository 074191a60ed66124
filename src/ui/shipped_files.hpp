// The files the program ships for its user directory (the screen saver
// text, the help text and its index): built into the program from data/, and
// written into user_dir at start-up where they are missing, so a user's own
// edited copy is never overwritten.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mk {

class host_files;

struct shipped_file {
    const char* name; // file name inside user_dir, e.g. "s_save.txt"
    std::span<const unsigned char> bytes;
};

// Every shipped file (the table is generated at build time).
std::span<const shipped_file> shipped_files();

class shipped_file_installer {
  public:
    explicit shipped_file_installer(const host_files& files) : files_(files) {}

    // Writes each shipped file that is missing from dir (a host directory).
    // The names of the files that could not be written, empty when all went
    // well (or there was nothing to do).
    std::vector<std::string> install_missing(const std::string& dir) const;

  private:
    const host_files& files_;
};

} // namespace mk
