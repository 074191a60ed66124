// The name operations of the file service that need no open file: delete a
// file, make and remove a directory, and whether a name is a directory.
// Each is one operating-system call on a host path; true if it succeeded.
#pragma once

#include <string>

namespace mk {

class host_paths {
  public:
    // Removes a file (never a directory).
    bool remove_file(const std::string& path) const;
    // Creates one directory (mode 0755); its parent must exist.
    bool make_dir(const std::string& path) const;
    // Removes an empty directory.
    bool remove_dir(const std::string& path) const;
    bool is_directory(const std::string& path) const;
};

} // namespace mk
