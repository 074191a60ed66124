// The settings record on disk: "mikorda3.cfg", the record's 633-byte image
// (config_record.hpp). Reads it into the record, saves the record, and
// knows where both happen. Draws nothing and waits for nothing; the start-up
// screen (ui/startup_screen.hpp) shows what the user sees around the read.
//
// Where the file is read: with MIKORDA set, its value followed by
// "\mikorda3.cfg" (the backslash always added). A value starting with a
// drive letter is a DOS name, translated through the drive table; any other
// value is a host directory (absolute, "~/..." or relative), as the PC user
// types names. Without MIKORDA: "mikorda3.cfg" in the current directory
// when there is one there, else the one in the default user directory
// (c:\mi_korda\, where Save Config puts it unless user_dir was changed), so
// settings saved once are found again from wherever the program starts.
// "Current" is the directory the program was started in when one is given
// (the program moves to drive C: before the file is read), for both the
// file without MIKORDA and a relative MIKORDA.
// Where it is saved: user_dir followed by "mikorda3.cfg" (a DOS name).
//
// Values from the file that the rest of the system cannot use are mended
// as it is read: hard_drives clamps to 0..10, a sector_size outside 1..512
// becomes 256, an emulation number outside 0..2 becomes 0 (none). Text
// colours are kept as they are: the console masks them when they are applied.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/config_info.hpp"
#include "platform/host/drive_table.hpp"
#include "platform/host/host_files.hpp"

namespace mk {

class config_file {
  public:
    static constexpr const char* file_name = "mikorda3.cfg";

    // mikorda: the value of the MIKORDA environment variable, if set.
    // start_dir: the host directory the program was started in; empty: the
    // drive table's current directory.
    config_file(config_info_type& system_config, const drive_table& drives, const host_files& files,
                std::optional<std::string> mikorda, std::string start_dir = {});

    // Fills the record from the first of config_read_paths that holds a
    // regular file, mended as described above; true if a file was read.
    // Without one the record is left as it is. A file shorter than the
    // record fills its start and zeroes the rest.
    bool read_config_data();
    // 1 saved, 0 not (nothing written, the record unchanged).
    int save_config_data();

    // Host paths the file is looked for at, in order, without repeats: one
    // with MIKORDA set (none if it names no mapped drive), the current
    // directory's and the default user directory's without.
    std::vector<std::string> config_read_paths() const;
    // The file the last read_config_data read; empty when it found none.
    const std::string& config_read_from() const { return read_from_; }
    // One line saying what the last read_config_data did: "settings read
    // from PATH", or "mikorda3.cfg not found (PATH or PATH): loading
    // defaults".
    std::string read_notice() const;
    std::optional<std::string> config_save_path() const;
    // The host directory user_dir names; nullopt if it names no mapped drive.
    std::optional<std::string> user_dir_path() const;
    // Creates the directory user_dir names when missing; true if it exists.
    bool ensure_user_dir() const;
    // Why the directory user_dir names cannot hold the system's files (it
    // names no mapped drive, cannot be created, or cannot be written): one
    // line naming it and the reason; empty when it can.
    std::string user_dir_problem() const;
    // The mending of out-of-range values described above.
    static void sanitise(config_info_type& config);

  private:
    config_info_type& config_;
    const drive_table& drives_;
    const host_files& files_;
    std::optional<std::string> mikorda_;
    std::string start_dir_;
    std::string read_from_;
};

} // namespace mk
