// Relative host paths of the command line, anchored at the start directory.
#include "app/start_paths.hpp"

#include <array>
#include <string_view>

namespace mk {

std::string absolute_from(const std::string& start_dir, const std::string& path) {
    if (start_dir.empty() || path.empty() || path.front() == '/' || path.front() == '~')
        return path;
    return start_dir + (start_dir.back() == '/' ? "" : "/") + path;
}

std::string link_spec_from(const std::string& start_dir, const std::string& spec) {
    const std::string_view s = spec;
    if (s.starts_with("sim:")) return "sim:" + link_spec_from(start_dir, spec.substr(4));
    // The kinds whose rest is a host path (for tty:, up to an optional :BAUD).
    static constexpr std::array<std::string_view, 4> with_path = {
        "unix-listen:", "unix:", "tty:", "lpt:"};
    for (const std::string_view prefix : with_path) {
        if (!s.starts_with(prefix)) continue;
        return std::string(prefix) + absolute_from(start_dir, spec.substr(prefix.size()));
    }
    return spec;
}

command_line with_start_paths(command_line options, const std::string& start_dir) {
    options.trace_file = absolute_from(start_dir, options.trace_file);
    options.link = link_spec_from(start_dir, options.link);
    for (auto& [letter, dir] : options.drives)
        dir = absolute_from(start_dir, dir);
    for (auto& [number, device] : options.coms)
        device = absolute_from(start_dir, device);
    return options;
}

} // namespace mk
