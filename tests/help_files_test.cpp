// The help files: lines read from byte positions, topic lookup with its
// prefix rule, the history's bound, the help compiler's output format and
// refusals, and the help the program ships: every reference resolves, every
// topic fits the viewer, the contents reaches every topic, and the files
// built into the program are the ones compiled.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "help_rig.hpp"
#include "helpc/help_compiler.hpp"
#include "ui/help_file.hpp"
#include "ui/help_format.hpp"
#include "ui/help_history.hpp"
#include "ui/help_index.hpp"
#include "ui/shipped_files.hpp"

namespace mk {
namespace {

// Copies the characters byte for byte, so a CR, an LF or a byte above 127 keeps its place and
// positions in the string are positions in the file.
help_file file_of(const std::string& s) {
    return help_file(std::vector<std::uint8_t>(s.begin(), s.end()));
}

// Every line of a file from position 0: (position, text).
std::vector<std::pair<long, std::string>> all_lines(const help_file& f) {
    std::vector<std::pair<long, std::string>> out;
    long pos = 0;
    // Each line gives the position of the next, and the walk ends when no line can be read. It
    // relies on next moving forward; a line that returned its own position would loop for ever.
    while (const auto line = f.line_at(pos)) {
        out.emplace_back(pos, line->text);
        pos = line->next;
    }
    return out;
}

// Positions are listed along with the texts because the index refers to topics by byte position: a
// split with the right text but a wrong offset would still break the lookup.
struct lines_case {
    const char* name;
    std::string bytes;
    std::vector<std::pair<long, std::string>> lines;
};

// GoogleTest finds this overload by argument type and prints the case's name in its messages
// instead of a dump of the structure.
void PrintTo(const lines_case& c, std::ostream* os) {
    *os << c.name;
}

class help_file_lines : public ::testing::TestWithParam<lines_case> {};

TEST_P(help_file_lines, split_as_the_viewer_reads_them) {
    EXPECT_EQ(all_lines(file_of(GetParam().bytes)), GetParam().lines);
}

// Line ends are not part of the text but do count in the positions: "ab" with CR LF takes 4 bytes,
// so "cd" starts at 4, and with LF alone at 3. With 198 characters the line end still belongs to
// that line, and the next one starts at 200. With 200 characters the first piece ends at 198
// without a line end, and the remaining two are read as a line of their own.
const lines_case lines_cases[] = {
    {"CR LF ends a line", "ab\r\ncd\r\n", {{0, "ab"}, {4, "cd"}}},
    {"LF alone ends a line", "ab\ncd", {{0, "ab"}, {3, "cd"}}},
    {"a lone CR is a character", "a\rb\r\n", {{0, "a\rb"}}},
    {"empty lines", "\r\n\r\nx", {{0, ""}, {2, ""}, {4, "x"}}},
    {"nothing", "", {}},
    {"198 characters and their line end are one line",
     std::string(198, 'a') + "\r\nb",
     {{0, std::string(198, 'a')}, {200, "b"}}},
    {"a longer line is read in pieces of 198",
     std::string(200, 'a') + "\r\n",
     {{0, std::string(198, 'a')}, {198, "aa"}}},
};
INSTANTIATE_TEST_SUITE_P(cases, help_file_lines, ::testing::ValuesIn(lines_cases));

// The file has 5 bytes, positions 0 to 4, so 5 is the first position past the end and must already
// give nothing.
TEST(help_file, positions_outside_the_file_read_no_line) {
    const help_file f = file_of("abc\r\n");
    EXPECT_FALSE(f.line_at(-1));
    EXPECT_FALSE(f.line_at(5));
    EXPECT_FALSE(f.line_at(1000));
    EXPECT_EQ(f.line_at(1)->text, "bc") << "a position inside a line reads from there";
}

// Three entries: "keys and the keyboard", "keys", "contents".
const std::string lookup_index = "* Keyboard \r\n"   // 0
                                 "keys and more\r\n" // 13
                                 ":0\r\n"            // 28
                                 "* Keys \r\n"       // 32
                                 "keys\r\n"          // 41
                                 ":10\r\n"           // 47
                                 "%%contents\r\n"    // 52
                                 "* Contents \r\n"   // 64
                                 "contents\r\n"      // 77
                                 ":20\r\n";          // 87

// The position expected is that of the line before the match, which for a topic key is the entry's
// title line.
struct lookup_case {
    const char* key;
    long fpos;
};

// The match is a prefix match that ignores case and takes the first hit. "contents" is first met
// at 77, since the line at 52 begins with "%%", and the line before 77 starts at 64. "KEYS"
// already matches "keys and more" at 13 and so gives 0, the wrong entry for the key "keys"; the
// compiler refuses sources that would lead to this. "contents and more" fails because the key is
// longer than any line it could begin.
TEST(help_index, finds_the_line_before_the_first_line_beginning_with_the_key) {
    const help_file f = file_of(lookup_index);
    const help_index index(f);
    const lookup_case cases[] = {
        {"contents", 64},
        {"CONTENTS", 64},
        {"KEYS", 0}, // "keys and more" comes first
        {"keys and", 0},
        {"* Keys", 28}, // a title line matches too; its entry is the line before
        {":10", 41},
        {"%%con", 47},
        {"* Keyboard", 0}, // the very first line gives 0, that line itself
        {"", 0},
        {"nothing", help_index::not_found},
        {"contents and more", help_index::not_found},
    };
    for (const lookup_case& c : cases)
        EXPECT_EQ(index.get_topic_fpos(c.key), c.fpos) << '"' << c.key << '"';
}

// Position 32 is a title line, where an entry has to be read from. The spaces around the title are
// kept, the number after the colon becomes the text position, and the "%%" is taken off the
// reference.
TEST(help_index, reads_an_entry_and_its_references) {
    const help_file f = file_of(lookup_index);
    const help_index index(f);
    const help_entry e = index.read_entry(32);
    EXPECT_EQ(e.title, " Keys ");
    EXPECT_EQ(e.key, "keys");
    EXPECT_EQ(e.text_pos, 10);
    EXPECT_EQ(e.reference_keys, std::vector<std::string>{"contents"});
    EXPECT_TRUE(index.read_entry(64).reference_keys.empty()) << "the file ends the references";
    EXPECT_TRUE(index.read_entry(0).reference_keys.empty()) << "a title line ends them";
}

TEST(help_history, drops_the_oldest_beyond_1000_positions) {
    help_history h;
    h.start(0);
    // With the start at 0 this makes 1005 positions, 0 to 1004. Keeping 1000 drops the first five,
    // so 5 is the oldest left.
    for (long i = 1; i < 1005; ++i)
        h.record(i);
    EXPECT_EQ(h.size(), help_history::max_entries);
    EXPECT_EQ(h.current(), 1004);
    // Steps back until it is refused; the work is all in the condition. The refusal must leave the
    // current position where it is, as the next check and the step forward to 6 show.
    while (h.back()) {
    }
    EXPECT_EQ(h.current(), 5) << "the oldest kept";
    EXPECT_FALSE(h.back());
    EXPECT_TRUE(h.forward());
    EXPECT_EQ(h.current(), 6);
}

// ---- the compiler ----

std::string text_of(const std::vector<std::uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

// The first topic's text is 12 bytes for "First line", 12 for "  indented" and 4 for "@@", so the
// second starts at 28. Blank lines at the start and end of a topic and spaces at the end of a line
// are dropped, while indentation stays. A topic without text still gets its end marker, and two
// keys on one @see line become two reference lines.
TEST(helpc, writes_the_text_and_the_index_with_offsets) {
    const auto ok = helpc::compile_help("# a comment\n"
                                        "@topic contents Contents\n"
                                        "@see keys\n"
                                        "\n"
                                        "First line\n"
                                        "  indented   \n"
                                        "\n"
                                        "@topic keys Keys\n"
                                        "@see contents keys\n");
    // The message is evaluated only when the check fails, so errors[0] is not touched while the
    // list is empty.
    ASSERT_TRUE(ok.errors.empty()) << ok.errors[0];
    EXPECT_EQ(text_of(ok.text), "First line\r\n  indented\r\n@@\r\n@@\r\n");
    EXPECT_EQ(text_of(ok.index), "* Contents \r\ncontents\r\n:0\r\n%%keys\r\n"
                                 "* Keys \r\nkeys\r\n:28\r\n%%contents\r\n%%keys\r\n");
}

// The message is matched as a part, so wording around it may change, but the fault named must be
// the first one reported.
struct refusal_case {
    const char* name;
    std::string source;
    const char* message; // part of the first error
};

void PrintTo(const refusal_case& c, std::ostream* os) {
    *os << c.name;
}

class helpc_refusals : public ::testing::TestWithParam<refusal_case> {};

// A refused source must give neither text nor index, so that half a help file can never be paired
// with an index that does not fit it. The first check stops the test, since the next one reads
// errors[0].
TEST_P(helpc_refusals, name_the_fault_and_write_nothing) {
    const auto help = helpc::compile_help(GetParam().source);
    ASSERT_FALSE(help.errors.empty());
    EXPECT_NE(help.errors[0].find(GetParam().message), std::string::npos) << help.errors[0];
    EXPECT_TRUE(help.text.empty());
    EXPECT_TRUE(help.index.empty());
}

const std::string contents = "@topic contents Contents\n";
// Each source is meant to reach its own fault first. In the last case "keys" is also the start of
// "keys-more", which comes earlier in the index, so looking up "keys" would open the wrong topic;
// with the two topics the other way round the lookup would find both.
const refusal_case refusal_cases[] = {
    {"no contents", "@topic keys Keys\n", "no \"contents\""},
    {"an unknown reference", contents + "@see nowhere\n", "line 2: no topic has the key"},
    {"a duplicate key", contents + "@see keys\n@topic keys A\n@topic keys B\n", "used twice"},
    {"an unreachable topic", contents + "@topic lost Lost\n", "line 2: topic \"lost\" cannot"},
    {"a line wider than the window", contents + std::string(45, 'x') + "\n", "45 characters"},
    {"a title too wide for the list", "@topic contents " + std::string(20, 'T') + "\n",
     "longer than 19"},
    {"a tab", contents + "a\tb\n", "tab"},
    {"a byte outside ASCII", contents + "caf\xC3\xA9\n", "printable ASCII"},
    {"a line beginning with @@", contents + "@@ here\n", "\"@@\""},
    {"an unknown directive", contents + "@sea keys\n", "unknown directive"},
    {"a key with capitals", "@topic Contents Contents\n", "small letters"},
    {"text before the first topic", "Hello\n" + contents, "before the first"},
    {"a late @see", contents + "text\n@see contents\n", "right after"},
    {"too many lines",
     contents +
         [] {
             // One line more than the 199 that a topic may have.
             std::string s;
             for (int i = 0; i < 200; ++i)
                 s += "x\n";
             return s;
         }(),
     "200 lines"},
    {"too many references",
     contents +
         [] {
             // One reference more than the 19 allowed; repeating a single known key keeps unknown
             // references out of the case.
             std::string s = "@see";
             for (int i = 0; i < 20; ++i)
                 s += " contents";
             return s + "\n";
         }(),
     "more than 19"},
    {"a key the lookup finds elsewhere",
     "@topic contents Contents\n@see keys-more keys\n@topic keys-more More\n@topic keys Keys\n",
     "key \"keys\" begins an earlier line"},
};
INSTANTIATE_TEST_SUITE_P(cases, helpc_refusals, ::testing::ValuesIn(refusal_cases));

// ---- the shipped help ----

std::string read_all(const std::string& path) {
    // Binary mode keeps CR LF as two bytes on every platform, which the byte positions depend on.
    // A file that cannot be opened reads as an empty string, so a test has to check for that
    // itself.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Both files are read when the object is made, so each test works on a fresh copy from the
// directory set by the build.
struct shipped_help {
    std::string text = read_all(std::string(MIKORDA_HELP_DIR) + "/" + help_format::text_file_name);
    std::string index =
        read_all(std::string(MIKORDA_HELP_DIR) + "/" + help_format::index_file_name);
};

// The entries of an index, by their title lines: a title line is the line
// after the previous entry's position and reference lines.
std::vector<long> entry_positions(const help_file& f) {
    std::vector<long> out;
    long pos = 0;
    while (const auto title = f.line_at(pos)) {
        out.push_back(pos);
        // An entry has three fixed lines: title, key and position. If the file ends inside them
        // the walk stops, but the title's position has already been recorded, so the broken entry
        // is still examined by the tests.
        auto line = f.line_at(title->next);     // key
        if (line) line = f.line_at(line->next); // position
        if (!line) break;
        pos = line->next;
        // rfind with start 0 tests only the beginning of the line. The loop leaves pos at the
        // first line that is not a reference, which is the next title or the end of the file.
        while ((line = f.line_at(pos)) && line->text.rfind(help_format::xref_topic, 0) == 0)
            pos = line->next;
    }
    return out;
}

TEST(shipped_help, every_reference_resolves_and_every_topic_fits_the_viewer) {
    const shipped_help help;
    ASSERT_FALSE(help.index.empty());
    const help_file index_file = file_of(help.index);
    const help_file text_file = file_of(help.text);
    const help_index index(index_file);
    const std::vector<long> entries = entry_positions(index_file);
    // Guards against an index that parses into next to nothing, for which the loop below would
    // pass without checking much.
    ASSERT_GT(entries.size(), 10u);
    std::set<long> known(entries.begin(), entries.end());
    for (const long at : entries) {
        const help_entry e = index.read_entry(at);
        SCOPED_TRACE(e.key);
        // Fails if any earlier line in the index begins with this key, since the lookup takes the
        // first match.
        EXPECT_EQ(index.get_topic_fpos(e.key), at) << "the lookup finds the entry itself";
        EXPECT_LE(e.title.size(), help_format::shown_title_width);
        EXPECT_LE(e.title.size(), help_format::shown_reference_width);
        // Stops the test here because the position is dereferenced below.
        ASSERT_TRUE(e.text_pos);
        EXPECT_LE(e.reference_keys.size(), help_format::max_references);
        // The set holds title positions alone, so a reference fails both when its key is missing
        // and when the lookup lands on some other line.
        for (const std::string& ref : e.reference_keys)
            EXPECT_TRUE(known.count(index.get_topic_fpos(ref))) << "reference " << ref;
        // The text up to its end marker: at most 199 lines that the window
        // shows whole, each ended by CR LF.
        long pos = *e.text_pos;
        std::size_t lines = 0;
        while (true) {
            const auto line = text_file.line_at(pos);
            ASSERT_TRUE(line) << "the topic's text ends with \"@@\"";
            // The two bytes before the next position must be the line end. This rejects a bare LF,
            // and also a line over 198 characters, whose first piece ends in the middle of the
            // text.
            ASSERT_EQ(help.text.substr(static_cast<std::size_t>(line->next) - 2, 2), "\r\n");
            if (line->text.rfind(help_format::end_topic, 0) == 0) break;
            EXPECT_LE(line->text.size(), help_format::shown_line_width) << line->text;
            ++lines;
            pos = line->next;
        }
        // The end marker is not counted, so a topic holding nothing but "@@" fails here.
        EXPECT_GT(lines, 0u);
        EXPECT_LE(lines, help_format::max_lines);
    }
}

// Follows references from the contents as a reader would, then compares the entries reached with
// all those in the index.
TEST(shipped_help, the_contents_reaches_every_topic) {
    const shipped_help help;
    const help_file index_file = file_of(help.index);
    const help_index index(index_file);
    const long contents = index.get_topic_fpos(help_format::contents_key);
    ASSERT_NE(contents, help_index::not_found);
    std::set<long> seen{contents};
    std::vector<long> todo{contents};
    while (!todo.empty()) {
        const help_entry e = index.read_entry(todo.back());
        todo.pop_back();
        for (const std::string& ref : e.reference_keys) {
            const long at = index.get_topic_fpos(ref);
            // Only a position not seen before is queued. Topics refer to each other in circles,
            // and without this the walk would not end.
            if (seen.insert(at).second) todo.push_back(at);
        }
    }
    for (const long at : entry_positions(index_file))
        EXPECT_TRUE(seen.count(at)) << index.read_entry(at).key;
}

TEST(shipped_help, is_built_into_the_program_as_compiled) {
    const shipped_help help;
    std::map<std::string, std::string> shipped;
    // Keyed by name, so the order of the built-in files does not matter. A name that is not there
    // yields an empty string in the checks below, which shows up as a difference from the compiled
    // file.
    for (const shipped_file& f : shipped_files())
        shipped[f.name] = std::string(f.bytes.begin(), f.bytes.end());
    EXPECT_EQ(shipped[help_format::text_file_name], help.text);
    EXPECT_EQ(shipped[help_format::index_file_name], help.index);
}

TEST(shipped_help, opens_at_its_contents_in_the_viewer) {
    const shipped_help help;
    test::help_rig t;
    t.write_files(help.text, help.index);
    const text_screen shown = t.run({});
    // The search is limited to 46 characters from index 4 of the row, so a match elsewhere on the
    // screen does not count as the window's title.
    const std::string title = test::row_text(shown, 5).substr(4, 46);
    EXPECT_NE(title.find(" Mi-Korda Help "), std::string::npos) << title;
    EXPECT_NE(test::row_text(shown, 23).find("F1 - Contents"), std::string::npos);
}

} // namespace
} // namespace mk
