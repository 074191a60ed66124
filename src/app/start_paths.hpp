// Host paths given on the command line, made absolute against the directory
// the program was started in. The program moves to drive C: before it opens
// its files and links, so a relative --trace file, socket path or device
// would otherwise land there, while the user (and a dragon-sim started
// beside the server) looks for it where the server was started.
//
// Made absolute: --trace FILE; the paths in --link (unix-listen:PATH,
// unix:PATH, tty:DEVICE[:BAUD], lpt:DEVICE, and the same after sim:);
// --drive and --com directories and devices. Absolute paths, "~/..." and
// empty values are left as they are.
#pragma once

#include <string>

#include "app/command_line.hpp"

namespace mk {

// path, or start_dir/path when path is relative.
std::string absolute_from(const std::string& start_dir, const std::string& path);
// The link spec with its host path (if it has one) made absolute.
std::string link_spec_from(const std::string& start_dir, const std::string& spec);
// Every host path of options made absolute against start_dir.
command_line with_start_paths(command_line options, const std::string& start_dir);

} // namespace mk
