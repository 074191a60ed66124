// A host name beneath a drive's root, the form in which the Dragon's names
// reach the host: the root directory, and the path below it with every
// symbolic link already followed (drive_table::locate checks that the result
// lies inside the root). A link that stays inside the drive therefore works;
// one that leads out of it never yields a rooted_path.
//
// Opening it resolves the path again, beneath a descriptor of the root and
// without following any link (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS; where the kernel lacks openat2, the same walk one
// component at a time with O_NOFOLLOW), so a link put in place after the
// check cannot lead outside either: it makes the name fail as missing.
#pragma once

#include <sys/types.h>

#include <string>

namespace mk {

class rooted_path {
  public:
    // root: an absolute directory without a trailing '/'; below: the path
    // under it, components separated by '/', no "." or "..", "" for the
    // root itself.
    rooted_path(std::string root, std::string below);

    const std::string& root() const { return root_; }
    const std::string& below() const { return below_; }
    // root/below as one host path (for messages and comparisons).
    std::string full() const;

    // open(2) of the path with flags (and mode, for O_CREAT) beneath the
    // root, following no link: the descriptor (close-on-exec), or -1 with
    // errno set (ELOOP or ENOTDIR where a link stands in the way).
    int open(int flags, mode_t mode = 0) const;
    // The directory holding the last component, opened as open() would
    // (O_PATH), and that component's name, for the *at calls that must not
    // follow it (unlinkat, mkdirat). -1 for the root itself.
    int open_parent(std::string& last_name) const;

    // The walk one component at a time that open() falls back to without
    // openat2; public so that both ways can be tested.
    int open_by_hand(int flags, mode_t mode = 0) const;

  private:
    int open_with(bool by_hand, int flags, mode_t mode) const;

    std::string root_;
    std::string below_;
};

} // namespace mk
