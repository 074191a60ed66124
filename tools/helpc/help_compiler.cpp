/*
 * Turns the source text of the help into a text file and an index for the viewer, or into a list
 * of errors with line numbers. compile_help() hands the source to a compiler, which parses it into
 * topics, checks them, writes both outputs and finally looks the keys up in the index it wrote.
 * Writing needs checks without errors, and the lookups need the written index, so the order of the
 * passes is fixed. The passes share the topic list; the key map holds positions in that list, and
 * the entry positions run parallel to it.
 */
#include "helpc/help_compiler.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "ui/help_file.hpp"
#include "ui/help_format.hpp"
#include "ui/help_index.hpp"

namespace mk::helpc {
namespace {

namespace fmt = help_format;

// The blanks either side of a title, so it reads well in the window's
// border; the references list shows it from its second column on.
constexpr std::size_t max_title = fmt::shown_reference_width - 2;

// Each reference and text line carries its own source line, because some errors are found only
// after parsing, when the source is no longer at hand.
struct topic {
    int line = 0; // source line of its @topic
    std::string key;
    std::string title;
    std::vector<std::pair<int, std::string>> references; // (source line, key)
    std::vector<std::pair<int, std::string>> text;       // (source line, text)
};

// Blank lines are kept, so that an index plus one is the source line number. A newline at the very
// end adds no extra line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> split_lines(std::string_view source) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string_view::npos) end = source.size();
        std::string line(source.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        start = end + 1;
    }
    return out;
}

// Only blanks separate words. A tab stays inside its word, and the checks on keys then refuse it.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i > start) out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

std::string trim_right(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

bool valid_key(const std::string& key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Bytes from 0x80 up fail whether char is signed or not: as negative values they miss the lower
// bound, otherwise the upper one.
bool printable(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Good for one run only, as run() moves the result out and leaves the topics and keys filled.
class compiler {
  public:
    compiled_help run(std::string_view source) {
        parse(source);
        check_topics();
        if (out_.errors.empty()) write();
        if (out_.errors.empty()) check_lookups();
        // An error from the lookups comes after both outputs were written, so they are emptied
        // here: a result with errors has no output.
        if (!out_.errors.empty()) {
            out_.text.clear();
            out_.index.clear();
        }
        return std::move(out_);
    }

  private:
    void error(int line, const std::string& what) {
        out_.errors.push_back("line " + std::to_string(line) + ": " + what);
    }

    void parse(std::string_view source) {
        const std::vector<std::string> lines = split_lines(source);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int n = static_cast<int>(i + 1);
            const std::string line = trim_right(lines[i]);
            // Only a '#' in the first column makes a comment; after a blank it is ordinary text.
            if (!line.empty() && line[0] == '#') continue;
            // Without a blank, find() gives npos and the whole line is the directive. A bare
            // "@topic" then passes an empty rest to start_topic(), which reports it.
            const std::string directive = line.substr(0, line.find(' '));
            if (directive == "@topic") {
                start_topic(n, line.substr(6));
            } else if (directive == "@see") {
                // Several @see lines may follow one another, and blank lines between them do no
                // harm, since add_text() drops blanks before the first text.
                if (topics_.empty() || !topics_.back().text.empty())
                    error(n, "@see belongs right after its @topic");
                else
                    for (const std::string& key : words(line.substr(4)))
                        topics_.back().references.emplace_back(n, key);
            } else if (line.rfind("@@", 0) == 0) {
                error(n, "a text line may not begin with \"@@\" (it ends a topic)");
            } else if (!line.empty() && line[0] == '@') {
                error(n, "unknown directive: " + line);
            } else if (topics_.empty()) {
                if (!line.empty()) error(n, "text before the first @topic");
            } else {
                add_text(n, line);
            }
        }
        // Blank lines at the end of a topic go, so they count neither towards max_lines nor into
        // the output.
        for (topic& t : topics_)
            while (!t.text.empty() && t.text.back().second.empty())
                t.text.pop_back();
    }

    // A topic with errors is added all the same, so that the lines after it have a topic to belong
    // to and one run can report further errors.
    void start_topic(int n, const std::string& rest) {
        const std::vector<std::string> w = words(rest);
        topic t;
        t.line = n;
        if (w.empty()) {
            error(n, "@topic needs a key and a title");
        } else {
            t.key = w[0];
            // The title is cut from the line itself instead of joined from the words, which keeps
            // its inner blanks: " keys  The  keys" gives the key "keys" and the title "The  keys".
            const std::size_t at = rest.find(w[0]) + w[0].size();
            t.title = trim_right(rest.substr(at));
            t.title.erase(0, t.title.find_first_not_of(' '));
        }
        if (!t.key.empty() && !valid_key(t.key))
            error(n, "key \"" + t.key + "\": small letters, digits and '-' only");
        if (t.title.empty()) error(n, "topic \"" + t.key + "\" has no title");
        if (t.title.size() > max_title)
            error(n, "title \"" + t.title + "\" is longer than " + std::to_string(max_title) +
                         " characters");
        if (!printable(t.title)) error(n, "title: printable ASCII only");
        // The size is the position this topic is about to get, so this has to come before the
        // push_back. A repeated key leaves the first entry in place.
        if (!keys_.emplace(t.key, topics_.size()).second)
            error(n, "key \"" + t.key + "\" is used twice");
        topics_.push_back(std::move(t));
    }

    void add_text(int n, const std::string& line) {
        topic& t = topics_.back();
        if (t.text.empty() && line.empty()) return; // blank lines before the text
        if (line.find('\t') != std::string::npos)
            error(n, "a tab: write blanks");
        else if (!printable(line))
            error(n, "printable ASCII only");
        if (line.size() > fmt::shown_line_width)
            error(n, "line of " + std::to_string(line.size()) +
                         " characters; the help window "
                         "shows " +
                         std::to_string(fmt::shown_line_width));
        t.text.emplace_back(n, line);
    }

    void check_topics() {
        if (!keys_.count(fmt::contents_key)) error(1, "no \"contents\" topic");
        for (const topic& t : topics_) {
            if (t.text.size() > fmt::max_lines)
                error(t.line, "topic \"" + t.key + "\" has " + std::to_string(t.text.size()) +
                                  " lines; the viewer shows " + std::to_string(fmt::max_lines));
            if (t.references.size() > fmt::max_references)
                error(t.line, "topic \"" + t.key + "\" has more than " +
                                  std::to_string(fmt::max_references) + " references");
            for (const auto& [n, key] : t.references)
                if (!keys_.count(key)) error(n, "no topic has the key \"" + key + "\"");
        }
        // The walk below looks keys up with at(), which throws for a missing one. Stopping here
        // guarantees that "contents" and every referenced key exist.
        if (!out_.errors.empty()) return;
        // Every topic must be reachable from the contents.
        std::set<std::string> seen{fmt::contents_key};
        std::vector<std::string> todo{fmt::contents_key};
        while (!todo.empty()) {
            const topic& t = topics_[keys_.at(todo.back())];
            todo.pop_back();
            // A key is marked as seen when it is queued, so each topic is visited once at most and
            // topics that refer to each other do not loop.
            for (const auto& ref : t.references)
                if (seen.insert(ref.second).second) todo.push_back(ref.second);
        }
        for (const topic& t : topics_)
            if (!seen.count(t.key))
                error(t.line, "topic \"" + t.key + "\" cannot be reached from the contents");
    }

    static void append(std::vector<std::uint8_t>& out, const std::string& line) {
        out.insert(out.end(), line.begin(), line.end());
        out.insert(out.end(), fmt::line_end, fmt::line_end + 2);
    }

    void write() {
        for (const topic& t : topics_) {
            // Taken before anything of this topic is appended, so it is the offset of its title
            // line; check_lookups() compares against it.
            entry_pos_.push_back(static_cast<long>(out_.index.size()));
            append(out_.index, std::string(1, fmt::title_mark) + " " + t.title + " ");
            append(out_.index, t.key);
            // The text of this topic is appended further down, so the present size is where it
            // will begin: 0 for the first topic. Each line adds its length plus two bytes, so "Hi"
            // takes four.
            append(out_.index,
                   std::string(1, fmt::position_mark) + std::to_string(out_.text.size()));
            for (const auto& ref : t.references)
                append(out_.index, fmt::xref_topic + ref.second);
            for (const auto& line : t.text)
                append(out_.text, line.second);
            append(out_.text, fmt::end_topic);
        }
    }

    // Looks every key up as the viewer does, in the files just written.
    void check_lookups() {
        const help_file file(out_.index);
        const help_index index(file);
        // write() stored one position per topic in the same order, so index i fits both lists. A
        // key such as "file" can fail when the entry for "files" stands before its own.
        for (std::size_t i = 0; i < topics_.size(); ++i)
            if (index.get_topic_fpos(topics_[i].key) != entry_pos_[i])
                error(topics_[i].line, "key \"" + topics_[i].key +
                                           "\" begins an earlier line of the index, which the "
                                           "viewer would find instead: rename or reorder");
    }

    std::vector<topic> topics_;
    std::map<std::string, std::size_t> keys_;
    std::vector<long> entry_pos_;
    compiled_help out_;
};

} // namespace

// Each call uses a new compiler, so nothing carries over from one source to the next.
compiled_help compile_help(std::string_view source) {
    return compiler().run(source);
}

} // namespace mk::helpc
