// OS-9 paths inside an image ("/CMDS/dir", case-insensitive), always taken
// from the root directory: split into names, and resolved through the
// directories one entry at a time. A path of "/" (or "") is the root.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rbf/directory.hpp"
#include "rbf/rbf_result.hpp"
#include "rbf/volume.hpp"

namespace mk::rbf {

// A path's parent directory and last name.
struct parent_and_name {
    directory parent;
    std::string name;
};

class path_lookup {
  public:
    explicit path_lookup(volume& vol) : vol_(vol) {}

    // The names of a path, "." and ".." kept (the directories hold them).
    static std::vector<std::string> split(std::string_view path);
    // The descriptor LSN a path leads to.
    result<std::uint32_t> resolve(std::string_view path);
    // The directory a path's last name lives in; refused for the root.
    result<parent_and_name> parent_of(std::string_view path);

  private:
    result<std::uint32_t> walk(const std::vector<std::string>& names, std::size_t count,
                               std::string_view path);
    volume& vol_;
};

} // namespace mk::rbf
