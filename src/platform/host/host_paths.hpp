// The name operations of the file service that need no open file: delete a
// file, make and remove a directory, and whether a name is a directory.
// Each is one operating-system call on a host path; true if it succeeded.
#pragma once

#include <string>

#include "platform/host/rooted_path.hpp"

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

    // The same beneath a drive's root, following no link on the way; the
    // last component is the name itself (a link there is removed, not what
    // it points at).
    bool remove_file(const rooted_path& path) const;
    bool make_dir(const rooted_path& path) const;
    bool remove_dir(const rooted_path& path) const;
};

} // namespace mk
