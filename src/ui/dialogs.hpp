// The dialog utilities the menus and their actions share: a one-line entry
// box, a message box that closes by itself, and two file prompts built on
// the entry box. Each opens a framed window centred on column 40 over
// whatever is on the screen, waits for the user, removes the window (the
// screen beneath comes back) and returns; while it waits the mouse pointer
// is shown to click with (mouse_pointer::show_for_menu()).
//
//  - edit_box(title, prompt, max_edits): rows 3 to 5, w = prompt + max_edits
//    + 8 columns from 40 - w/2 to 40 + w/2; double line, white on green,
//    text blue on light grey, the title red on light green; "prompt : " on
//    window row 1 from column 2, then the line input (winkit/line_input.hpp)
//    right after it. Enter is the only way out (Esc is a character); the
//    text typed is returned, empty for Enter alone. max_edits is taken as 0
//    to 197.
//  - message_box(title, msg): rows 12 to 14, w = the longer of title and msg
//    + 5; double line, white on green, text red on light cyan, the title
//    white on light green; msg on window row 1 from column 2. It closes at
//    the first key or click (consumed; earlier ones are dropped first) or
//    after 27 ticks of the PC timer (about 1.5 s).
//  - open_load_file / open_save_file(prompt, mode): edit_box titled
//    "File Open" / "File Save" with a limit of 50, then the name opened with
//    the C mode; null when it cannot be (an empty name included). The name
//    is a DOS name when it starts with a drive letter, else a host path:
//    absolute, "~/...", or relative to the directory the program was
//    started in (as the command line's paths are), not to the Dragon's
//    current directory. They show nothing on failure (the caller's message
//    box says what went wrong); a name that was given but cannot be opened
//    is also told as one line, naming the full path and the reason, to the
//    program's notices ("cannot create /home/u/out.txt (Export Filename):
//    Permission denied").
// A window too large for the screen is not drawn; the input (without echo)
// or the wait takes place all the same.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "display/file_prompts.hpp"
#include "platform/host/user_file.hpp"

namespace mk {

class drive_table;
class key_input;
class line_input;
class mouse_pointer;
class window_kit;

// The file prompts and message boxes are also what the copy functions
// (export, capture) ask through.
class dialogs final : public file_prompts {
  public:
    static constexpr int max_edit_chars = 197;
    static constexpr int file_name_chars = 50;
    static constexpr int message_ticks = 27;

    // One line for the user, beside the message box (the program puts it on
    // stderr).
    using notice_line = std::function<void(const std::string&)>;

    // start_dir: the host directory the program was started in, where a
    // relative name typed into a file prompt is; empty: the current
    // directory. notice: where a failed open is told; none: not told.
    dialogs(window_kit& kit, line_input& line, key_input& keys, mouse_pointer& mouse,
            const drive_table& drives, std::string start_dir = {}, notice_line notice = {});

    std::string edit_box(std::string_view title, std::string_view prompt, int max_edits);
    void message_box(std::string_view title, std::string_view msg) override;
    file_handle open_load_file(std::string_view file_prompt, const char* mode_str);
    file_handle open_save_file(std::string_view file_prompt, const char* mode_str) override;
    // The host path a name typed into a file prompt stands for; nullopt
    // when it names a drive that is not mapped.
    std::optional<std::string> prompt_path(std::string_view name) const;

  private:
    file_handle open_named_file(std::string_view title, std::string_view file_prompt,
                                const char* mode_str);

    window_kit& kit_;
    line_input& line_;
    key_input& keys_;
    mouse_pointer& mouse_;
    const drive_table& drives_;
    std::string start_dir_;
    notice_line notice_;
};

} // namespace mk
