// The help viewer (main_help), opened from the main menu's Help field and
// with Alt-F1: topics of the help text in a framed window over the screen,
// the topic's references in a pick list beside it, a key bar below, and a
// history of the topics seen. Modal: it runs its own key loop and returns
// when the user leaves it with Esc; the screen under its windows is as it
// was. Nothing is written to any file.
//
// Both help files (help_format.hpp) are read from user_dir, the configured
// DOS directory with the file name appended, each time the viewer opens.
// Windows, as screen cells counted from 1:
//  - help window: rows 5-16, columns 5-50, text blue on light grey, double
//    line border white on blue; the topic's title centred in the top border,
//    red on light grey, when it is at most 43 characters long;
//  - key bar: rows 22-24, columns 1-80, the same colours, with key_bar_text;
//  - references: a pick list at rows 5-16, columns 52-75, only for a topic
//    with references.
// Keys of a topic: PgDn and PgUp page by 9 lines (so each page repeats the
// last line of the one before); F1 the contents; F2 the references list;
// Tab and Shift-Tab forward and back through the history; Esc leaves. Other
// keys and clicks are ignored. F1 and F2 add the topic chosen to the
// history.
//
// The error box (help window titled " Mi-Korda Help Error ", two lines,
// closing after a key or about 30 seconds) appears when a help file cannot
// be read ("Error getting help files") and, since the viewer has nothing to
// open at, when the index has no "contents" entry ("No contents topic in
// the help index"). A topic that cannot be found (an F1 or a reference
// whose key the index does not hold) closes the viewer. Esc or the right
// button in the references list chooses nothing: the topic stays.
#pragma once

#include <string>

#include "platform/winkit/pick_list.hpp"
#include "ui/help_file.hpp"
#include "ui/help_history.hpp"
#include "ui/help_index.hpp"

namespace mk {

class console;
class drive_table;
class host_files;
class key_input;
class mouse_state;
class text_window;
struct config_info_type;
struct help_topic;

class help_viewer {
  public:
    static constexpr const char* key_bar_text =
        "F1 - Contents   F2 - Pick New Topic  [shift]Tab - Next/[Prev]  <ESC> - Quit";
    static constexpr const char* error_title = " Mi-Korda Help Error ";
    static constexpr const char* files_error = "Error getting help files";
    static constexpr const char* contents_error = "No contents topic in the help index";
    static constexpr const char* error_prompt = "Press a key to quit";
    // keywait(60): at most 540 ticks of the 18.2 Hz timer.
    static constexpr int error_keywait = 60;
    // The most of each help file that is read.
    static constexpr std::size_t max_file_bytes = 1 << 20;

    // Key values of the key loop.
    static constexpr int key_f1 = 0x3B00;
    static constexpr int key_f2 = 0x3C00;
    static constexpr int key_tab = 0x09;
    static constexpr int key_shift_tab = 0x0F00;
    static constexpr int key_page_up = 0x4900;
    static constexpr int key_page_down = 0x5100;
    static constexpr int key_esc = 0x1B;

    help_viewer(console& con, key_input& keys, const mouse_state& mouse, const host_files& files,
                const drive_table& drives, const config_info_type& config);

    void main_help();

  private:
    bool read_help_files();
    void show_error(text_window& window, const char* message);
    // Shows the topic at fpos in the open help window until a key ends it;
    // the position of the next topic, or -1 to leave.
    long display_topic(text_window& window, long fpos);
    // The next topic for F1 or a reference key: looked up and recorded.
    long choose(const std::string& key);
    void show_lines(text_window& window, const help_topic& topic, int line_no);

    console& con_;
    key_input& keys_;
    const host_files& files_;
    const drive_table& drives_;
    const config_info_type& config_;
    help_file text_;
    help_file index_file_;
    help_index index_{index_file_};
    help_history history_;
    pick_list references_;
};

} // namespace mk
