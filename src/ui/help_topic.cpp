/*
 * Joins the two help files into one topic: the index entry gives the title, the reference keys and
 * an offset, and the text is read line by line from that offset.
 */
#include "ui/help_topic.hpp"

#include <string_view>

#include "ui/help_file.hpp"
#include "ui/help_format.hpp"
#include "ui/help_index.hpp"

namespace mk {
namespace {

std::string cut(std::string text) {
    if (text.size() > help_format::max_text) text.resize(help_format::max_text);
    return text;
}

} // namespace

help_topic load_help_topic(const help_index& index, const help_file& text, long fpos) {
    const help_entry entry = index.read_entry(fpos);
    help_topic topic;
    topic.title = cut(entry.title);
    for (const std::string& key : entry.reference_keys) {
        const long found = index.get_topic_fpos(key);
        std::string title =
            found == help_index::not_found ? key + " (missing)" : index.title_at(found);
        // The title is cut for display but the key stays whole, since choosing the reference looks
        // it up again.
        topic.references.push_back({cut(std::move(title)), key});
    }
    if (!entry.text_pos) return topic;
    const std::string_view end_marker = help_format::end_topic;
    long pos = *entry.text_pos;
    while (topic.lines.size() < help_format::max_lines) {
        const auto line = text.line_at(pos);
        // Only the first two characters are compared, so a marker line with more text after "@@"
        // also ends the topic.
        if (!line || std::string_view(line->text).substr(0, end_marker.size()) == end_marker) break;
        topic.lines.push_back(cut(line->text));
        pos = line->next;
    }
    return topic;
}

} // namespace mk
