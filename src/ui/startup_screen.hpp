// What the user sees while the settings are loaded at start-up.
// get_config_data clears the screen, shows the start-up banner (an
// exploding window whose second line names the link in use) until a key or
// click (or about 30 s; the key is consumed and reaches nobody), has
// config_file read "mikorda3.cfg" into the record or,
// when there is none, shows a short notice and loads the defaults, makes
// sure user_dir exists, and leaves the terminal in the configured colours
// under a " Ready." line (white on black on row 22, whatever the colours).
// The shipped files (screen saver text, help) missing from user_dir are
// written into it.
#pragma once

#include <string>
#include <utility>

#include "config/config_file.hpp"
#include "config/config_info.hpp"
#include "platform/host/host_files.hpp"
#include "platform/screen/console.hpp"
#include "platform/winkit/key_input.hpp"
#include "platform/winkit/window_kit.hpp"

namespace mk {

class startup_screen {
  public:
    // keywait(60): 540 ticks of the 18.2 Hz timer; the notice 27 ticks.
    static constexpr int banner_keywait = 60;
    static constexpr int notice_wait_ticks = 27;
    // The banner's second line without a link to name.
    static constexpr const char* notice_line = "Linux edition - Dragon link server";

    // show_banner false (--no-banner): no banner, no notice, no waits.
    // files: for installing the shipped files into user_dir.
    // link_description: the link in use (its notice), for the banner and the
    // " Ready." line.
    startup_screen(config_info_type& system_config, config_file& file, const host_files& files,
                   console& con, key_input& keys, window_kit& kit, bool show_banner,
                   std::string link_description = {});

    void get_config_data();
    // Whether the last get_config_data found a file.
    bool loaded_from_file() const { return loaded_from_file_; }

    // The link's description ("listening on 127.0.0.1:6809"), shown after
    // " Ready." on its line, so the Dragon's text still starts on the row
    // below it.
    void set_link_description(std::string text) { link_description_ = std::move(text); }
    // A line the user must see (a user directory or disk image that cannot
    // be used), shown above the " Ready." line, rows 21 upward, away from
    // where the Dragon's text goes; the cursor and colours stay as they were.
    void show_problem(const std::string& line);

  private:
    void show_banner();
    void show_not_found_notice();
    void show_ready_line();

    config_info_type& config_;
    config_file& file_;
    const host_files& files_;
    console& con_;
    key_input& keys_;
    window_kit& kit_;
    bool show_banner_ = true;
    std::string link_description_;
    bool loaded_from_file_ = false;
    int problems_shown_ = 0;
};

} // namespace mk
