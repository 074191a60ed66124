/*
 * Finds topics and parses their entries by walking the index through help_file::line_at, where
 * each line gives the position of the next. The position get_topic_fpos returns is the one
 * read_entry and title_at take. Nothing is remembered between calls, so each lookup scans from the
 * start of the index.
 */
#include "ui/help_index.hpp"

#include <cctype>
#include <charconv>

#include "ui/help_format.hpp"

namespace mk {
namespace {

bool starts_with_ignoring_case(std::string_view line, std::string_view key) {
    if (line.size() < key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        // tolower accepts only EOF and unsigned char values, so a negative char has to be
        // converted first.
        const auto a = static_cast<unsigned char>(line[i]);
        const auto b = static_cast<unsigned char>(key[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

// ":%ld": the mark, optional blanks, an optional sign, decimal digits.
std::optional<long> position_of(std::string_view line) {
    if (line.empty() || line[0] != help_format::position_mark) return std::nullopt;
    std::size_t i = 1;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
        ++i;
    // from_chars takes a minus sign but no plus, so the plus is skipped here: ":+25" gives 25.
    if (i < line.size() && line[i] == '+') ++i;
    long value = 0;
    const char* first = line.data() + i;
    const char* last = line.data() + line.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc{} || end == first) return std::nullopt;
    return value;
}

std::string title_of(const std::string& line) {
    return line.empty() ? std::string() : line.substr(1);
}

} // namespace

long help_index::get_topic_fpos(std::string_view topic) const {
    // fpos2 trails one line behind fpos: with lines at 0, 10 and 20, a match at 20 returns 10, the
    // title line above the key.
    long fpos = 0, fpos2 = 0;
    while (const auto line = file_.line_at(fpos)) {
        if (starts_with_ignoring_case(line->text, topic)) return fpos2;
        fpos2 = fpos;
        fpos = line->next;
    }
    return not_found;
}

std::string help_index::title_at(long fpos) const {
    const auto line = file_.line_at(fpos);
    return line ? title_of(line->text) : std::string();
}

help_entry help_index::read_entry(long fpos) const {
    help_entry entry;
    auto line = file_.line_at(fpos);
    if (!line) return entry;
    entry.title = title_of(line->text);
    // An index that ends inside an entry gives the fields read so far and leaves the others empty.
    if (!(line = file_.line_at(line->next))) return entry;
    entry.key = line->text;
    if (!(line = file_.line_at(line->next))) return entry;
    entry.text_pos = position_of(line->text);
    const std::string_view xref = help_format::xref_topic;
    while ((line = file_.line_at(line->next)) &&
           std::string_view(line->text).substr(0, xref.size()) == xref &&
           entry.reference_keys.size() < help_format::max_references)
        entry.reference_keys.push_back(line->text.substr(xref.size()));
    return entry;
}

} // namespace mk
