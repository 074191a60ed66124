// The start-up sequence around reading the settings: the banner and the
// missing-file notice as framed windows of the window kit (double line,
// white on blue, titles red on light grey, lines centred), and the
// " Ready." line.
#include "ui/startup_screen.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "ui/shipped_files.hpp"

namespace mk {
namespace {

// PC text colours of the windows' text and the " Ready." line.
constexpr int black = 0, blue = 1, red = 4, light_grey = 7, light_cyan = 11, light_red = 12,
              white = 15;
constexpr int ready_row = 22;
constexpr int banner_left = 10, banner_right = 70;
constexpr int banner_columns = banner_right - banner_left - 1; // inside the frame

// Text of at most room characters: a longer one keeps its start and its
// end (a socket's name, the process id) with "..." between.
std::string elided(std::string text, int room) {
    const auto fit = static_cast<std::size_t>(room > 0 ? room : 0);
    if (text.size() <= fit) return text;
    if (fit < 5) return text.substr(0, fit);
    const std::size_t head = (fit - 3) / 2;
    const std::size_t tail = fit - 3 - head;
    return text.substr(0, head) + "..." + text.substr(text.size() - tail);
}

// Text cut to fit a row without reaching its last column (which would wrap).
std::string fitted(std::string text, int width) {
    const auto room = static_cast<std::size_t>(width > 1 ? width - 1 : 0);
    if (text.size() > room) text.resize(room);
    return text;
}

} // namespace

startup_screen::startup_screen(config_info_type& system_config, config_file& file,
                               const host_files& files, console& con, key_input& keys,
                               window_kit& kit, bool show_banner, std::string link_description)
    : config_(system_config), file_(file), files_(files), con_(con), keys_(keys), kit_(kit),
      show_banner_(show_banner), link_description_(std::move(link_description)) {}

void startup_screen::get_config_data() {
    con_.clrscr();
    if (show_banner_) show_banner();

    loaded_from_file_ = file_.read_config_data();
    if (!loaded_from_file_) {
        if (show_banner_) show_not_found_notice();
        config_.load_defaults();
    }
    if (file_.ensure_user_dir()) {
        if (const auto dir = file_.user_dir_path())
            shipped_file_installer(files_).install_missing(*dir);
    }
    show_ready_line();
}

void startup_screen::show_banner() {
    kit_.setborder(border_style::double_line);
    kit_.bordercolor(white, blue);
    kit_.titlecolor(red, light_grey);
    window_handle banner = kit_.wexplode(7, banner_left, 16, banner_right, blue, light_grey);
    kit_.wtitle(*banner, text_window::title_row::top, text_window::title_place::centre,
                " Mi-Korda V3.1 for Linux ");
    // Inside the frame, with a blank on either side.
    const std::string link =
        elided(link_description_.empty() ? std::string(notice_line) : "Link: " + link_description_,
               banner_columns - 2);
    const std::string_view lines[] = {
        "Mi-Korda for Linux",         link, "",
        "Release V3.1 December 1997", "",   "Press A Key to Continue - Alt-F10 for Menu"};
    for (int i = 0; i < 6; ++i)
        banner->put(2 + i, text_window::centred, lines[i]);
    keys_.keywait(banner_keywait);
    window_kit::wpop(banner);
}

void startup_screen::show_not_found_notice() {
    // The banner's border and title settings, set again in case it was not shown.
    kit_.setborder(border_style::double_line);
    kit_.bordercolor(white, blue);
    kit_.titlecolor(red, light_grey);
    window_handle notice = kit_.wframe(10, 15, 13, 65, red, light_cyan);
    kit_.wtitle(*notice, text_window::title_row::top, text_window::title_place::centre,
                " MiKorda ");
    notice->put(1, text_window::centred, "Mi-Korda Config File Not Found");
    notice->put(2, text_window::centred, "Loading Defaults");
    keys_.wait_for_key(key_input::ticks_to_ms(notice_wait_ticks));
    window_kit::wpop(notice);
}

void startup_screen::show_ready_line() {
    const text_info s = con_.info();
    con_.window(1, 1, s.screenwidth, s.screenheight);
    con_.textbackground(black);
    con_.textcolor(white);
    con_.gotoxy(1, ready_row);
    std::string line = " Ready.";
    if (!link_description_.empty()) line += "  " + link_description_;
    // The notice's end (where the Dragon attaches, the process id) stays in view.
    for (char c : elided(line, s.screenwidth - 1) + "\r\n")
        con_.cprintf(static_cast<std::uint8_t>(c));
    con_.textbackground(config_.back_colour);
    con_.textcolor(config_.fore_colour);
}

void startup_screen::show_problem(const std::string& line) {
    const int row = ready_row - 1 - problems_shown_;
    if (row < 1) return;
    ++problems_shown_;
    const text_info before = con_.info();
    con_.window(1, 1, before.screenwidth, before.screenheight);
    con_.textattr(black << 4 | light_red);
    con_.gotoxy(1, row);
    for (char c : fitted(line, before.screenwidth))
        con_.cprintf(static_cast<std::uint8_t>(c));
    con_.window(before.winleft, before.wintop, before.winright, before.winbottom);
    con_.textattr(before.attribute);
    con_.gotoxy(before.curx, before.cury);
}

} // namespace mk
