// Loading and saving the settings record. At start-up get_config_data clears
// the screen, shows the start-up banner until a key (or about 30 s), reads
// "mikorda3.cfg" into the record or, when there is none, shows a short
// notice and loads the defaults, makes sure user_dir exists, and leaves the
// terminal in the configured colours under a " Ready." line.
//
// Where the file is read: with MIKORDA set, its value followed by
// "\mikorda3.cfg" (the backslash always added). A value starting with a
// drive letter is a DOS name, translated through the drive table; any other
// value is a host directory (absolute, "~/..." or relative), as the PC user
// types names. Without MIKORDA: "mikorda3.cfg" in the current directory.
// Where it is saved: user_dir followed by "mikorda3.cfg" (a DOS name).
//
// Values from the file that the rest of the system cannot use are mended
// at load: hard_drives clamps to 0..10, a sector_size outside 1..512 becomes
// 256, an emulation outside 0..2 becomes 0. Text colours are kept as they
// are: the console masks them when they are applied.
#pragma once

#include <optional>
#include <string>

#include "platform/host/drive_table.hpp"
#include "platform/host/host_files.hpp"
#include "platform/screen/console.hpp"
#include "ui/config_info.hpp"

namespace mk {

// The banner's waits for the user.
class key_waiter {
  public:
    virtual ~key_waiter() = default;
    // Drops keys and clicks typed before the wait.
    virtual void discard_pending() = 0;
    // Waits up to timeout_ms; true if a key press or mouse click ended the
    // wait. That key or click is consumed.
    virtual bool wait_for_key(int timeout_ms) = 0;
};

class config_loader {
  public:
    static constexpr const char* file_name = "mikorda3.cfg";
    // "keywait with 60": 540 ticks of the 18.2 Hz timer; the notice 27 ticks.
    static constexpr int banner_wait_ms = 540 * 10000 / 182;
    static constexpr int notice_wait_ms = 27 * 10000 / 182;
    static constexpr const char* notice_line = "Linux edition - Dragon link server";

    // mikorda: the value of the MIKORDA environment variable, if set.
    // show_banner false (--no-banner): no banner, no notice, no waits.
    config_loader(config_info_type& system_config, console& con, const drive_table& drives,
                  const host_files& files, key_waiter& waiter, std::optional<std::string> mikorda,
                  bool show_banner);

    void get_config_data();
    // 1 saved, 0 not (nothing written, the record unchanged).
    int save_config_data();

    // Host path the file is read from; nullopt if it names no mapped drive.
    std::optional<std::string> config_read_path() const;
    std::optional<std::string> config_save_path() const;
    // Creates the directory user_dir names when missing; true if it exists.
    bool ensure_user_dir() const;
    // Whether the last get_config_data found a file.
    bool loaded_from_file() const { return loaded_from_file_; }
    // The mending of out-of-range values described above.
    static void sanitise(config_info_type& config);

  private:
    void show_banner();
    void show_not_found_notice();
    void show_ready_line();

    config_info_type& config_;
    console& con_;
    const drive_table& drives_;
    const host_files& files_;
    key_waiter& waiter_;
    std::optional<std::string> mikorda_;
    bool show_banner_ = true;
    bool loaded_from_file_ = false;
};

} // namespace mk
