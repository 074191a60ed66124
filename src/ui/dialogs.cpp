// The entry box, the message box and the file prompts.
#include "ui/dialogs.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/frontend/desktop_text.hpp"
#include "platform/host/drive_table.hpp"
#include "platform/winkit/key_input.hpp"
#include "platform/winkit/line_input.hpp"
#include "platform/winkit/mouse_pointer.hpp"
#include "platform/winkit/window_kit.hpp"

namespace mk {
namespace {

constexpr int blue = 1, green = 2, red = 4, light_grey = 7, light_green = 10, light_cyan = 11,
              white = 15;
constexpr int centre_column = 40;

bool has_drive_letter(std::string_view name) {
    return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

int length(std::string_view s) {
    return static_cast<int>(std::min<std::size_t>(s.size(), 1000));
}

} // namespace

dialogs::dialogs(window_kit& kit, line_input& line, key_input& keys, mouse_pointer& mouse,
                 const drive_table& drives, std::string start_dir, notice_line notice)
    : kit_(kit), line_(line), keys_(keys), mouse_(mouse), drives_(drives),
      start_dir_(std::move(start_dir)), notice_(std::move(notice)) {}

// The width is the prompt, the field and 8 more columns. A prompt of 10 characters and 20 edits
// give w = 38 and columns 21 to 59: the prompt starts at 23, " : " at 33, and the field takes 36
// to 55.
std::string dialogs::edit_box(std::string_view title, std::string_view prompt, int max_edits) {
    max_edits = std::clamp(max_edits, 0, max_edit_chars);
    const int w = length(prompt) + max_edits + 8;
    const int left = centre_column - w / 2;
    const int right = centre_column + w / 2;
    constexpr int top = 3, bottom = 5;

    // Border and title colours are settings of the kit, so they are set before the wframe and
    // wtitle calls that use them.
    kit_.setborder(border_style::double_line);
    kit_.bordercolor(white, green);
    window_handle window = kit_.wframe(top, left, bottom, right, blue, light_grey);
    mouse_.show_for_menu();
    kit_.titlecolor(red, light_green);
    kit_.wtitle(*window, text_window::title_row::top, text_window::title_place::centre, title);
    window->put(1, 2, std::string(prompt) + " : ");

    // read_line is given screen positions, unlike put, whose row and column count inside the
    // frame: row 1 there is top + 1 here.
    const std::string text = line_.read_line(left + 2 + length(prompt) + 3, top + 1, max_edits,
                                             {blue, light_grey}, window->shown());

    window_kit::wpop(window);
    return text;
}

// The longer of title and text sets the width: 24 characters give w = 29 and columns 26 to 54. A
// key or the end of message_ticks closes the box, and the caller is not told which.
void dialogs::message_box(std::string_view title, std::string_view msg) {
    const int w = std::max(length(title), length(msg)) + 5;
    const int left = centre_column - w / 2;
    const int right = centre_column + w / 2;

    kit_.setborder(border_style::double_line);
    kit_.bordercolor(white, green);
    window_handle window = kit_.wframe(12, left, 14, right, red, light_cyan);
    mouse_.show_for_menu();
    kit_.titlecolor(white, light_green);
    kit_.wtitle(*window, text_window::title_row::top, text_window::title_place::centre, title);
    window->put(1, 2, msg);

    keys_.wait_for_key(key_input::ticks_to_ms(message_ticks));

    window_kit::wpop(window);
}

file_handle dialogs::open_named_file(std::string_view title, std::string_view file_prompt,
                                     const char* mode_str) {
    // Typed as the PC's characters; the host's names are UTF-8.
    const std::string name = cp437_to_utf8_name(edit_box(title, file_prompt, file_name_chars));
    // An empty name gives an empty handle without a notice, unlike a failed open.
    if (name.empty()) return {};
    const auto path = prompt_path(name);
    // Holds the reason for a missing path beforehand, because open_user_file, which gets why to
    // fill in, runs only when there is a path.
    std::string why = "no drive " + name.substr(0, 2) + " is mapped";
    file_handle file = path ? open_user_file(*path, mode_str, &why) : file_handle{};
    if (!file && notice_) {
        const bool creating = mode_str != nullptr && (mode_str[0] == 'w' || mode_str[0] == 'a');
        notice_(std::string(creating ? "cannot create " : "cannot open ") + path.value_or(name) +
                " (" + std::string(file_prompt) + "): " + why);
    }
    return file;
}

// A relative host name is joined to start_dir_, with a slash added only where that lacks one:
// "a.txt" under "/home/u" becomes "/home/u/a.txt". DOS names and names starting with "/" or "~" go
// to the drive table.
std::optional<std::string> dialogs::prompt_path(std::string_view name) const {
    const bool relative_host_path =
        !name.empty() && name.front() != '/' && name.front() != '~' && !has_drive_letter(name);
    if (relative_host_path && !start_dir_.empty() && name.find('\0') == std::string_view::npos)
        return start_dir_ + (start_dir_.back() == '/' ? "" : "/") + std::string(name);
    return drives_.translate_user_path(name);
}

file_handle dialogs::open_load_file(std::string_view file_prompt, const char* mode_str) {
    return open_named_file("File Open", file_prompt, mode_str);
}

// Only the title differs from open_load_file; whether a file may be created depends on mode_str.
file_handle dialogs::open_save_file(std::string_view file_prompt, const char* mode_str) {
    return open_named_file("File Save", file_prompt, mode_str);
}

} // namespace mk
