// One topic as the viewer shows it, read from the index entry at a position
// and from the help text, within the viewer's bounds: the title and each
// text line cut to help_format::max_text characters, at most max_lines
// lines (the rest of a longer topic is not shown) and max_references
// references (the rest are not listed).
//
// A reference's title is the title of the entry its key finds; a key the
// index does not hold is listed as the key followed by " (missing)" and
// keeps its key, so choosing it looks it up, finds nothing and closes the
// viewer. A topic whose position line is not ":number", or whose offset is
// outside the help text, has no text lines.
#pragma once

#include <string>
#include <vector>

namespace mk {

class help_file;
class help_index;

struct help_reference {
    std::string title;
    std::string key;
};

struct help_topic {
    std::string title;
    std::vector<std::string> lines;
    std::vector<help_reference> references;
};

help_topic load_help_topic(const help_index& index, const help_file& text, long fpos);

} // namespace mk
