// helpc's compiler: the help source (data/mkordhlp.src) into the help text
// and its index, in the formats the viewer reads (src/ui/help_format.hpp).
//
// The source, one topic after another:
//   # a comment (a '#' in the first column; the line is dropped)
//   @topic KEY Title of the topic
//   @see KEY KEY ...          (any number of these; references in order)
//   lines of text, shown as they stand
// A topic's text is the lines after its directives up to the next @topic;
// blank lines at its start and end are dropped, trailing blanks cut.
// Keys are small letters, digits and '-'.
//
// The compiler refuses (one message per fault, naming the source line) what
// the viewer could not show whole: a text line wider than the help window
// (44), a title wider than the references list shows (19, with the blank
// the compiler puts on either side), more lines or references than the
// viewer holds, tabs or bytes outside printable ASCII, and a text line
// beginning with "@@". It also refuses a duplicate or unknown key, a help
// without a "contents" topic, a topic that "contents" does not reach through
// references, and a key that the viewer's lookup (the start of any index
// line, case ignored) would find elsewhere than at its own entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mk::helpc {

struct compiled_help {
    std::vector<std::uint8_t> text;  // mkordhlp.txt
    std::vector<std::uint8_t> index; // mkordhlp.ndx
    std::vector<std::string> errors; // "line N: what"; empty when compiled
};

compiled_help compile_help(std::string_view source);

} // namespace mk::helpc
