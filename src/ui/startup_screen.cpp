// The start-up sequence around reading the settings: the banner and the
// missing-file notice as framed windows of the window kit (double line,
// white on blue, titles red on light grey, lines centred), and the
// " Ready." line.
#include "ui/startup_screen.hpp"

#include <string>
#include <utility>
#include <vector>

#include "platform/winkit/text_window.hpp"
#include "ui/shipped_files.hpp"

namespace mk {
namespace {

// PC text colours of the windows' text and the " Ready." line.
constexpr int black = 0, blue = 1, red = 4, light_grey = 7, light_cyan = 11, light_red = 12,
              white = 15;
constexpr int ready_row = 22;

// Text cut to fit a row without reaching its last column (which would wrap).
std::string fitted(std::string text, int width) {
    const auto room = static_cast<std::size_t>(width > 1 ? width - 1 : 0);
    if (text.size() > room) text.resize(room);
    return text;
}

// A start-up window: lines are (window row, text), each centred.
void show_window(console& con, window_rect area, colour_pair text, const char* title,
                 const std::vector<std::pair<int, const char*>>& lines, key_input& keys,
                 int wait_ms) {
    text_window w(con, area, text, border_style::double_line, {white, blue});
    w.title(text_window::title_row::top, text_window::title_place::centre, title,
            {red, light_grey});
    for (const auto& [row, line] : lines)
        w.put(row, text_window::centred, line);
    keys.wait_for_key(wait_ms);
}

} // namespace

startup_screen::startup_screen(config_info_type& system_config, config_file& file,
                               const host_files& files, console& con, key_input& keys,
                               bool show_banner)
    : config_(system_config), file_(file), files_(files), con_(con), keys_(keys),
      show_banner_(show_banner) {}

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
    show_window(con_, {7, 10, 16, 70}, {blue, light_grey}, " Mi-Korda V3.1 for MS-DOS ",
                {{2, "Mi-Korda for MS-DOS"},
                 {3, notice_line},
                 {5, "Release V3.1 December 1997"},
                 {7, "Press A Key to Continue - Alt-F10 for Menu"}},
                keys_, key_input::ticks_to_ms(9 * banner_keywait));
}

void startup_screen::show_not_found_notice() {
    show_window(con_, {10, 15, 13, 65}, {red, light_cyan}, " MiKorda ",
                {{1, "Mi-Korda Config File Not Found"}, {2, "Loading Defaults"}}, keys_,
                key_input::ticks_to_ms(notice_wait_ticks));
}

void startup_screen::show_ready_line() {
    const text_info s = con_.info();
    con_.window(1, 1, s.screenwidth, s.screenheight);
    con_.textbackground(black);
    con_.textcolor(white);
    con_.gotoxy(1, ready_row);
    std::string line = " Ready.";
    if (!link_description_.empty()) line += "  " + link_description_;
    for (char c : fitted(line, s.screenwidth) + "\r\n")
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
