// The consistency check of a volume: a walk from the root through every
// directory and file descriptor, which notes the clusters each one uses and
// compares them with the allocation map. Reported:
//  - clusters used but not marked in the map,
//  - clusters marked in the map but used by nothing,
//  - clusters used by two files,
//  - segments and descriptors outside the disk, sizes larger than their
//    segments,
//  - directory entries that lead nowhere, names without an end mark,
//    directories reached twice (loops), map bits past the disk's end clear,
//  - "." and ".." entries missing, or leading elsewhere than to the
//    directory itself and the one above it,
//  - files with more entries than their descriptors count links.
// The walk visits each descriptor once, so a hostile image cannot make it
// loop. The repair rewrites the map from what the walk found in use (when
// the walk could not read a directory, it only adds the bits missing), and
// mends the entries a move cut off part-way leaves: a directory with two
// entries keeps the one in the directory its ".." names where the walk
// reached that directory first, else the one it came through (the other,
// and any entry that leads back to the root, is freed), a file keeps as many
// entries as it counts links (the first the walk met), and "." and ".."
// are set to the directory itself and to the one above it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rbf/allocation_map.hpp"
#include "rbf/dir_entry.hpp"
#include "rbf/rbf_result.hpp"
#include "rbf/volume.hpp"

namespace mk::rbf {

// An entry the repair rewrites: in the directory whose descriptor is at
// dir_lsn, at byte offset, with entry (a changed LSN, or a free mark).
struct entry_fix {
    std::uint32_t dir_lsn = 0;
    std::uint64_t offset = 0;
    dir_entry entry;
};

struct check_report {
    std::vector<std::string> problems; // one line each
    std::uint32_t files = 0;
    std::uint32_t directories = 0;
    // Problems the repair mends (the rest stay).
    std::uint32_t mendable = 0;
    // The map as the walk says it should be.
    allocation_map walked_map;
    // Whether the stored map differs from it, and the entries to rewrite.
    bool map_differs = false;
    std::vector<entry_fix> entry_fixes;
    // The walk could not read every directory, so the clusters marked in
    // the map but used by nothing it saw stay marked (they may be a file's
    // below what it could not read).
    bool unused_kept = false;

    bool clean() const { return problems.empty(); }
};

class disk_check {
  public:
    explicit disk_check(volume& vol) : vol_(vol) {}

    check_report run();
    // Rewrites the entries to mend, then writes the walked map in place of
    // the stored one.
    status repair(const check_report& report);

  private:
    struct walk_state;
    // Where each directory's and file's entries lead and what each ".."
    // says, once the walk is done: the lines and the fixes for them.
    void settle_directory_entries(walk_state& w);
    // Notes the descriptor's sectors; true for a directory (queued to walk).
    bool visit_descriptor(walk_state& w, std::uint32_t lsn, const std::string& path,
                          bool expect_dir);
    void mark_sectors(walk_state& w, std::uint64_t lsn, std::uint64_t n, std::uint32_t owner,
                      const std::string& path);

    volume& vol_;
};

} // namespace mk::rbf
