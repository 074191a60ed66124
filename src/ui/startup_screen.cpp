// The start-up sequence around reading the settings: banner, missing-file
// notice (both startup_box), and the " Ready." line.
#include "ui/startup_screen.hpp"

#include <string>

#include "ui/startup_box.hpp"

namespace mk {
namespace {

// PC text colours of the boxes' text and the " Ready." line.
constexpr int black = 0, blue = 1, red = 4, light_grey = 7, light_cyan = 11, white = 15;

} // namespace

startup_screen::startup_screen(config_info_type& system_config, config_file& file, console& con,
                               key_waiter& waiter, bool show_banner)
    : config_(system_config), file_(file), con_(con), waiter_(waiter), show_banner_(show_banner) {}

void startup_screen::get_config_data() {
    con_.clrscr();
    if (show_banner_) show_banner();

    loaded_from_file_ = file_.read_config_data();
    if (!loaded_from_file_) {
        if (show_banner_) show_not_found_notice();
        config_.load_defaults();
    }
    file_.ensure_user_dir();
    show_ready_line();
}

void startup_screen::show_banner() {
    const startup_box box(con_, {10, 7, 70, 16, blue, light_grey}, " Mi-Korda V3.1 for MS-DOS ",
                          {{2, "Mi-Korda for MS-DOS"},
                           {3, notice_line},
                           {5, "Release V3.1 December 1997"},
                           {7, "Press A Key to Continue - Alt-F10 for Menu"}});
    waiter_.discard_pending();
    waiter_.wait_for_key(banner_wait_ms);
}

void startup_screen::show_not_found_notice() {
    const startup_box box(con_, {15, 10, 65, 13, red, light_cyan}, " MiKorda ",
                          {{1, "Mi-Korda Config File Not Found"}, {2, "Loading Defaults"}});
    waiter_.discard_pending();
    waiter_.wait_for_key(notice_wait_ms);
}

void startup_screen::show_ready_line() {
    const text_info s = con_.info();
    con_.window(1, 1, s.screenwidth, s.screenheight);
    con_.textbackground(black);
    con_.textcolor(white);
    con_.gotoxy(1, 22);
    for (char c : std::string(" Ready.\r\n"))
        con_.cprintf(static_cast<std::uint8_t>(c));
    con_.textbackground(config_.back_colour);
    con_.textcolor(config_.fore_colour);
}

} // namespace mk
