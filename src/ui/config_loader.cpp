// Loading and saving "mikorda3.cfg", with the start-up banner and the
// missing-file notice drawn as framed boxes on the console.
#include "ui/config_loader.hpp"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "ui/config_record.hpp"

namespace mk {
namespace {

// PC text colours used by the boxes.
constexpr int black = 0, blue = 1, red = 4, light_grey = 7, light_cyan = 11, white = 15;

// CP437 double-line frame.
constexpr std::uint8_t top_left = 0xC9, top_right = 0xBB, bottom_left = 0xC8, bottom_right = 0xBC,
                       horizontal = 0xCD, vertical = 0xBA;

struct box_style {
    int left, top, right, bottom;
    int text_fore, text_back;
};

// Attribute byte of a colour pair, as the console composes it.
std::uint8_t attribute_of(console& con, int fore, int back) {
    // The console composes the byte from its current colours, so they are set for a moment and the
    // saved attribute is then put back.
    const std::uint8_t saved = con.attribute();
    con.textcolor(fore);
    con.textbackground(back);
    const std::uint8_t a = con.attribute();
    con.textattr(saved);
    return a;
}

// A framed box over the console; the screen under it and the console's
// window, attribute and cursor come back when it is removed.
class framed_box {
  public:
    // Copies the screen first, then draws the frame with puttext in screen coordinates, and last
    // writes the lines through a window set inside it. That window stays in force until the
    // destructor puts the old one back.
    framed_box(console& con, const box_style& style, const std::string& title,
               const std::vector<std::pair<int, std::string>>& lines)
        : con_(con), style_(style), saved_info_(con.info()) {
        const text_info& s = saved_info_;
        if (style.left < 1 || style.top < 1 || style.right > s.screenwidth ||
            style.bottom > s.screenheight || style.right - style.left < 2 ||
            style.bottom - style.top < 2)
            return; // does not fit this text mode: nothing is drawn
        const int width = style.right - style.left + 1;
        const int height = style.bottom - style.top + 1;
        under_.resize(static_cast<std::size_t>(width * height * 2));
        con_.gettext(style.left, style.top, style.right, style.bottom, under_.data());
        // Set only once under_ holds the screen, since the destructor writes under_ back when this
        // is true.
        shown_ = true;

        const std::uint8_t border = attribute_of(con_, white, blue);
        const std::uint8_t title_attr = attribute_of(con_, red, light_grey);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width * 2));
        auto cell = [&](int x, std::uint8_t ch, std::uint8_t attr) {
            row[static_cast<std::size_t>(x * 2)] = ch;
            row[static_cast<std::size_t>(x * 2 + 1)] = attr;
        };
        for (int x = 0; x < width; ++x)
            cell(x, horizontal, border);
        cell(0, top_left, border);
        cell(width - 1, top_right, border);
        // At most width - 2 characters are used, so the corners survive. The notice is 51 columns
        // wide and its title 9 characters long, so the title starts at offset 21, screen column
        // 36.
        const int title_len = std::min<int>(static_cast<int>(title.size()), width - 2);
        const int title_x = (width - title_len) / 2;
        for (int i = 0; i < title_len; ++i)
            cell(title_x + i, static_cast<std::uint8_t>(title[static_cast<std::size_t>(i)]),
                 title_attr);
        con_.puttext(style.left, style.top, style.right, style.top, row.data());
        // row still holds the top line, so its cells are all written again to clear the title out
        // of the bottom line.
        for (int x = 0; x < width; ++x)
            cell(x, horizontal, border);
        cell(0, bottom_left, border);
        cell(width - 1, bottom_right, border);
        con_.puttext(style.left, style.bottom, style.right, style.bottom, row.data());
        const std::uint8_t side[2] = {vertical, border};
        for (int y = style.top + 1; y < style.bottom; ++y) {
            con_.puttext(style.left, y, style.left, y, side);
            con_.puttext(style.right, y, style.right, y, side);
        }

        // From here on coordinates count from 1 inside the frame, and clrscr fills just the inside
        // with the text colours.
        con_.window(style.left + 1, style.top + 1, style.right - 1, style.bottom - 1);
        con_.textcolor(style.text_fore);
        con_.textbackground(style.text_back);
        con_.clrscr();
        const int inner = width - 2;
        for (const auto& [window_row, text] : lines) {
            // Text is cut to one less than the inner width, which keeps it out of the last column.
            // With 49 columns inside, the 16 characters of "Loading Defaults" start at column 17.
            const std::string shown = text.substr(0, static_cast<std::size_t>(inner - 1));
            con_.gotoxy((inner - static_cast<int>(shown.size())) / 2 + 1, window_row);
            for (char c : shown)
                con_.cprintf(static_cast<std::uint8_t>(c));
        }
    }
    // Puts the window back before the cursor, because the cursor position counts within the
    // window. If nothing was drawn, only the console state is set again.
    ~framed_box() {
        if (shown_)
            con_.puttext(style_.left, style_.top, style_.right, style_.bottom, under_.data());
        const text_info& s = saved_info_;
        con_.window(s.winleft, s.wintop, s.winright, s.winbottom);
        con_.textattr(s.attribute);
        con_.gotoxy(s.curx, s.cury);
    }
    framed_box(const framed_box&) = delete;
    framed_box& operator=(const framed_box&) = delete;

  private:
    console& con_;
    box_style style_;
    text_info saved_info_;
    std::vector<std::uint8_t> under_{};
    bool shown_ = false;
};

bool has_drive_prefix(const std::string& s) {
    return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

config_loader::config_loader(config_info_type& system_config, console& con,
                             const drive_table& drives, const host_files& files, key_waiter& waiter,
                             std::optional<std::string> mikorda, bool show_banner)
    : config_(system_config), con_(con), drives_(drives), files_(files), waiter_(waiter),
      mikorda_(std::move(mikorda)), show_banner_(show_banner) {}

// A MIKORDA that is set but empty is not the same as one that is unset: it gives "\mikorda3.cfg",
// a name from the root, where unset gives the bare file name.
std::optional<std::string> config_loader::config_read_path() const {
    if (!mikorda_) return drives_.translate(file_name);
    const std::string& value = *mikorda_;
    if (value.empty() || has_drive_prefix(value))
        return drives_.translate(value + "\\" + file_name);
    // A host directory; the separator is added regardless, as for a DOS name.
    const auto dir = drives_.translate_user_path(value);
    if (!dir) return std::nullopt;
    return *dir + "/" + file_name;
}

// No separator is added, so the text of user_dir must end in one. The path follows the record in
// memory and can change when a file is loaded.
std::optional<std::string> config_loader::config_save_path() const {
    return drives_.translate(config_.user_dir_text() + file_name);
}

bool config_loader::ensure_user_dir() const {
    const auto path = config_save_path();
    return path && files_.make_directories(parent_of(*path));
}

void config_loader::sanitise(config_info_type& config) {
    config.hard_drives = std::clamp<std::int16_t>(config.hard_drives, 0, 10);
    if (config.sector_size < 1 || config.sector_size > 512) config.sector_size = 256;
    if (config.emulation < 0 || config.emulation > 2) config.emulation = 0;
}

// The record is settled before ensure_user_dir and show_ready_line, which take the directory and
// the colours from it. A directory that cannot be made does not stop the start; save_config_data
// tries again.
void config_loader::get_config_data() {
    con_.clrscr();
    if (show_banner_) show_banner();

    loaded_from_file_ = false;
    if (const auto path = config_read_path()) {
        // Whenever read_file gives no bytes, whatever the reason, the file counts as not found and
        // the defaults are loaded.
        if (const auto bytes = files_.read_file(*path, config_record::size)) {
            config_ = config_record::decode(*bytes);
            sanitise(config_);
            loaded_from_file_ = true;
        }
    }
    if (!loaded_from_file_) {
        if (show_banner_) show_not_found_notice();
        config_.load_defaults();
    }
    ensure_user_dir();
    show_ready_line();
}

int config_loader::save_config_data() {
    const auto path = config_save_path();
    if (!path || !files_.make_directories(parent_of(*path))) return 0;
    const auto image = config_record::encode(config_);
    return files_.write_file(*path, image) ? 1 : 0;
}

// box must be a named object: its destructor takes the banner away at the end of the function,
// after the wait. Pending keys are dropped first so that one typed earlier cannot end the wait,
// which lasts at most 540 * 10000 / 182 = 29670 ms.
void config_loader::show_banner() {
    const framed_box box(con_, {10, 7, 70, 16, blue, light_grey}, " Mi-Korda V3.1 for MS-DOS ",
                         {{2, "Mi-Korda for MS-DOS"},
                          {3, notice_line},
                          {5, "Release V3.1 December 1997"},
                          {7, "Press A Key to Continue - Alt-F10 for Menu"}});
    waiter_.discard_pending();
    waiter_.wait_for_key(banner_wait_ms);
}

void config_loader::show_not_found_notice() {
    const framed_box box(con_, {15, 10, 65, 13, red, light_cyan}, " MiKorda ",
                         {{1, "Mi-Korda Config File Not Found"}, {2, "Loading Defaults"}});
    waiter_.discard_pending();
    waiter_.wait_for_key(notice_wait_ms);
}

// The window is opened to the full screen first, so that row 22 is a screen row. The line itself
// is white on black; the configured colours are set after it, for what is written next.
void config_loader::show_ready_line() {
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
