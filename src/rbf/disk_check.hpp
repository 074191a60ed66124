// The consistency check of a volume: a walk from the root through every
// directory and file descriptor, which notes the clusters each one uses and
// compares them with the allocation map. Reported:
//  - clusters used but not marked in the map,
//  - clusters marked in the map but used by nothing,
//  - clusters used by two files,
//  - segments and descriptors outside the disk, sizes larger than their
//    segments,
//  - directory entries that lead nowhere, names without an end mark,
//    directories reached twice (loops), map bits past the disk's end clear.
// The walk visits each descriptor once, so a hostile image cannot make it
// loop; the repair rewrites only the map, from what the walk found in use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rbf/allocation_map.hpp"
#include "rbf/rbf_result.hpp"
#include "rbf/volume.hpp"

namespace mk::rbf {

struct check_report {
    std::vector<std::string> problems; // one line each
    std::uint32_t files = 0;
    std::uint32_t directories = 0;
    // Problems a repair of the map mends (the rest stay).
    std::uint32_t map_problems = 0;
    // The map as the walk says it should be.
    allocation_map walked_map;

    bool clean() const { return problems.empty(); }
};

class disk_check {
  public:
    explicit disk_check(volume& vol) : vol_(vol) {}

    check_report run();
    // Writes the walked map in place of the stored one.
    status repair(const check_report& report);

  private:
    struct walk_state;
    void visit_descriptor(walk_state& w, std::uint32_t lsn, const std::string& path,
                          bool expect_dir);
    void mark_sectors(walk_state& w, std::uint64_t lsn, std::uint64_t n, std::uint32_t owner,
                      const std::string& path);

    volume& vol_;
};

} // namespace mk::rbf
