/*
 * Runs the help screen as a chain of topics: main_help reads both files, then calls display_topic
 * with one position after another until it returns not_found. Each topic gets a newly opened
 * window and its own key loop. F1 and F2 find the next position through choose, which records it,
 * while Tab and Shift-Tab only move within history_. index_ refers to index_file_, so
 * read_help_files must fill that member before any lookup.
 */
#include "ui/help_viewer.hpp"

#include <optional>

#include "config/config_info.hpp"
#include "platform/host/drive_table.hpp"
#include "platform/host/host_files.hpp"
#include "platform/winkit/key_input.hpp"
#include "platform/winkit/text_window.hpp"
#include "ui/help_format.hpp"
#include "ui/help_topic.hpp"

namespace mk {
namespace {

// PC text colours.
constexpr int black = 0, blue = 1, red = 4, light_grey = 7, white = 15;

// The numbers are top, left, bottom and right.
constexpr window_rect help_area{5, 5, 16, 50};
constexpr window_rect key_bar_area{22, 1, 24, 80};
constexpr window_rect references_area{5, 52, 16, 75};
constexpr colour_pair window_text{blue, light_grey};
constexpr colour_pair window_border{white, blue};
constexpr colour_pair title_colours{red, light_grey};
// lines_in_box: btmy - topy - 2; the window shows one line more.
constexpr int lines_in_box = help_area.bottom - help_area.top - 2;
// 16 - 5 - 2 makes 9, and one more gives the 10 rows inside the frame; paging by 9 is what carries
// one line over.
constexpr int rows_in_box = lines_in_box + 1;
// The page length in help_format is shared with the help compiler, so a change to the window's
// height must be made there too.
static_assert(lines_in_box == help_format::page_lines);

pick_list_desc references_list(const help_topic& topic) {
    pick_list_desc d;
    d.area = references_area;
    d.text = {black, light_grey};
    d.style = border_style::double_horizontal;
    d.border = {red, light_grey};
    d.title = " Referenced Topics ";
    d.title_colours = {blue, light_grey};
    d.bar = {white, blue};
    d.entry_col = 2;
    for (const help_reference& r : topic.references)
        d.entries.push_back(r.title);
    return d;
}

} // namespace

help_viewer::help_viewer(console& con, key_input& keys, const mouse_state& mouse,
                         const host_files& files, const drive_table& drives,
                         const config_info_type& config)
    : con_(con), keys_(keys), files_(files), drives_(drives), config_(config),
      references_(con, keys, mouse) {}

bool help_viewer::read_help_files() {
    const std::string dir = config_.user_dir_text();
    const auto read = [&](const char* name, help_file& into) {
        const auto path = drives_.translate(dir + name);
        auto bytes = path ? files_.read_file(*path, max_file_bytes) : std::nullopt;
        // A file that cannot be read leaves an empty help_file, so no bytes of an earlier opening
        // remain.
        into = help_file(bytes ? std::move(*bytes) : std::vector<std::uint8_t>{});
        return bytes.has_value();
    };
    // Both reads run before their results are combined; a direct && would skip the index when the
    // text fails.
    const bool text = read(help_format::text_file_name, text_);
    const bool index = read(help_format::index_file_name, index_file_);
    return text && index;
}

void help_viewer::show_error(text_window& window, const char* message) {
    window.title(text_window::title_row::top, text_window::title_place::centre, error_title,
                 title_colours);
    window.put(3, text_window::centred, message);
    window.put(4, text_window::centred, error_prompt);
    keys_.keywait(error_keywait);
}

void help_viewer::main_help() {
    const bool files_read = read_help_files();
    std::optional<text_window> window;
    const auto open_window = [&] {
        window.emplace(con_, help_area, window_text, border_style::double_line, window_border);
    };
    open_window();
    long new_topic =
        files_read ? index_.get_topic_fpos(help_format::contents_key) : help_index::not_found;
    if (new_topic == help_index::not_found) {
        show_error(*window, files_read ? contents_error : files_error);
    } else {
        // The key bar lives to the end of this block, so it stays up while topic windows come and
        // go and is removed after the last of them.
        text_window key_bar(con_, key_bar_area, window_text, border_style::double_line,
                            window_border);
        key_bar.put(1, 1, key_bar_text);
        history_.start(new_topic);
        new_topic = display_topic(*window, new_topic);
        window.reset();
        while (new_topic != help_index::not_found) {
            open_window();
            new_topic = display_topic(*window, new_topic);
            window.reset();
        }
    }
    window.reset();
    // Releases the file bytes while the viewer is closed; index_ finds nothing until the next
    // opening reads the files again.
    text_ = help_file();
    index_file_ = help_file();
}

// Draws up to 10 lines from line_no on. Clearing first matters for a short last page: with 12
// lines and line_no 9, only three rows are written.
void help_viewer::show_lines(text_window& window, const help_topic& topic, int line_no) {
    window.clear();
    const int lines = static_cast<int>(topic.lines.size());
    for (int row = 0; row < rows_in_box && line_no + row < lines; ++row)
        window.put(1 + row, 1, topic.lines[static_cast<std::size_t>(line_no + row)]);
}

// The result is recorded even when it is not_found; main_help then ends, and the next start()
// replaces the whole list.
long help_viewer::choose(const std::string& key) {
    const long next = index_.get_topic_fpos(key);
    history_.record(next);
    return next;
}

long help_viewer::display_topic(text_window& window, long fpos) {
    window.clear();
    const help_topic topic = load_help_topic(index_, text_, fpos);
    if (!topic.title.empty() && topic.title.size() <= help_format::shown_title_width)
        window.title(text_window::title_row::top, text_window::title_place::centre, topic.title,
                     title_colours);
    const bool has_references = !topic.references.empty();
    if (has_references) references_.make_pick_list(references_list(topic));
    const int lines = static_cast<int>(topic.lines.size());
    int line_no = 0;
    show_lines(window, topic, line_no);

    // Esc and a stopping program leave this value unchanged, which is what ends the loop in
    // main_help.
    long next = help_index::not_found;
    bool ended = false;
    while (!ended) {
        const auto key = keys_.read(-1);
        if (!key) break; // the program is stopping
        switch (*key) {
        case key_page_down:
            // With 20 lines the page tops are 0, 9 and 18; 18 + 9 is not below 20, so PgDn does
            // nothing there.
            if (line_no + lines_in_box < lines) {
                line_no += lines_in_box;
                show_lines(window, topic, line_no);
            }
            break;
        case key_page_up:
            if (line_no != 0) {
                // line_no starts at 0 and changes only in steps of 9, so a value other than 0 is
                // at least 9 and cannot go negative here.
                line_no -= lines_in_box;
                show_lines(window, topic, line_no);
            }
            break;
        case key_f1:
            next = choose(help_format::contents_key);
            ended = true;
            break;
        case key_f2:
            if (has_references) {
                const int chosen = references_.get_pick_list();
                if (chosen != pick_list::none) {
                    // The list was filled in the order of topic.references, so the chosen index
                    // fits both.
                    next = choose(topic.references[static_cast<std::size_t>(chosen)].key);
                    ended = true;
                }
            }
            break;
        case key_tab:
            // At the newest topic forward() fails and the topic stays as it is, with its page
            // unchanged. Otherwise the move is already made in history_, so the position is
            // returned without being recorded again.
            if (history_.forward()) {
                next = history_.current();
                ended = true;
            }
            break;
        case key_shift_tab:
            if (history_.back()) {
                next = history_.current();
                ended = true;
            }
            break;
        case key_esc:
            ended = true;
            break;
        default:
            break;
        }
    }
    // The list is a member and outlives this topic, so it has to be closed here; each way out of
    // the loop reaches this line.
    references_.close();
    return next;
}

} // namespace mk
