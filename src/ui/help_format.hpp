// The help files in user_dir, their format and the viewer's limits, written
// once for the help viewer that reads them and the help compiler
// (tools/helpc) that writes them. Header only: the compiler runs at build
// time and links nothing of the program.
//
// Both files are text, lines ending in CR LF (a lone LF also ends a line).
// A line is read at most max_line_read characters at a time: a longer line
// is taken as several, and a line end right after such a piece belongs to
// it.
//
// mkordhlp.ndx, the index: one entry per topic, these lines in this order:
//   title line      one character that is not shown (title_mark), then the
//                   topic's title as the window's title shows it
//   key line        the key the topic is looked up by
//   position line   ':' and the decimal byte offset, in mkordhlp.txt, of the
//                   first line of the topic's text
//   reference lines none or more: "%%" and the key of a referenced topic
// An entry is known by its position: the byte offset of its title line.
// A key is looked up by comparing it with the start of every line of the
// index in turn, letter case ignored; the first line that begins with it is
// taken as the key line, and its entry is the one whose title line comes
// just before.
//
// mkordhlp.txt, the text: a topic's text runs from its offset to the line
// before the first line that begins with "@@", or to the end of the file.
#pragma once

#include <cstddef>

namespace mk::help_format {

inline constexpr const char* text_file_name = "mkordhlp.txt";  // helpfilename
inline constexpr const char* index_file_name = "mkordhlp.ndx"; // helpndxname
inline constexpr const char* contents_key = "contents";
inline constexpr const char* xref_topic = "%%";
inline constexpr const char* end_topic = "@@";
inline constexpr char position_mark = ':';
// The hidden first character of the title lines the compiler writes.
inline constexpr char title_mark = '*';
inline constexpr const char* line_end = "\r\n";

inline constexpr std::size_t max_line_read = 198;
// Slots of 80 bytes hold a title or a line: at most 79 characters.
inline constexpr std::size_t max_text = 79;
// max_help_lines and max_x_refs slots, one of each kept for the end marker.
inline constexpr std::size_t max_lines = 199;
inline constexpr std::size_t max_references = 19;

// What the viewer's windows show of them: the help window is 44 characters
// wide inside and draws a title of at most 43; the references list shows
// 21 characters of a title (from the second column of its 22).
inline constexpr std::size_t shown_line_width = 44;
inline constexpr std::size_t shown_title_width = 43;
inline constexpr std::size_t shown_reference_width = 21;
inline constexpr int page_lines = 9;

} // namespace mk::help_format
