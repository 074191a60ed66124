// Terminal key decoding: what wget_wch() returns -> PC key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/frontend/terminal/terminal_keys.hpp"

#include <curses.h> // KEY_* constants only; after the project headers

namespace mk {
namespace {

// Checks how a terminal_key_decoder turns curses input, characters or key codes, into pc_key
// values made of an ASCII byte and a scan code. Most tests hand run_cases a table of inputs and
// expected keys; each row goes through decode, and both sides are compared as text made by show.
// One decoder serves a whole table in order, so state left behind by one row would reach the next.
// One test calls feed and end_of_input itself, to place the end of input between two characters.
std::string show(const std::vector<pc_key>& keys) {
    std::string s;
    char buf[16];
    for (const auto& k : keys) {
        // Each key ends in a space, so a list of several keys stays readable in a failure, and an
        // empty list gives an empty string, which is what rows expecting no key compare against.
        std::snprintf(buf, sizeof buf, "%02x:%02x ", k.ascii, k.scan);
        s += buf;
    }
    return s;
}

std::vector<pc_key> decode(terminal_key_decoder& d, const std::vector<terminal_input>& in) {
    key_queue q;
    for (const auto& i : in)
        d.feed(i, q);
    // An Esc may be the first half of an Alt pair, so the decoder holds it until more input or
    // this call; without it the row for a lone Esc would give no key.
    d.end_of_input(q);
    std::vector<pc_key> out;
    // An empty result from pop marks the drained queue and ends the loop.
    while (auto k = q.pop())
        out.push_back(*k);
    return out;
}

// The flag separates characters from key codes, because the number ranges overlap: in ncurses 258
// is KEY_DOWN as a key code but U+0102 as a character.
constexpr terminal_input ch(int c) {
    return terminal_input{false, c};
}
constexpr terminal_input kc(int c) {
    return terminal_input{true, c};
}
pc_key ext(std::uint8_t s) {
    return pc_key::extended_key(s);
}
pc_key chr(std::uint8_t c) {
    return pc_key::character(c);
}

// The two lists need not be equally long: Esc and 'a' make one key, and an unknown key code makes
// none.
struct key_case {
    const char* name;
    std::vector<terminal_input> in;
    std::vector<pc_key> expected;
};

// A mismatch does not stop the table; the later rows still run, and the name tells which one
// failed.
void run_cases(terminal_key_decoder& d, const std::vector<key_case>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(show(decode(d, c.in)), show(c.expected)) << c.name;
}

TEST(frontend_keys, fixed_table) {
    // The argument is the character the terminal sends for BackSpace; with 0x7F, DEL is turned
    // into 8.
    terminal_key_decoder d(0x7F);
    // Curses numbers function keys in blocks of twelve per modifier: Shift starts at 13, Ctrl at
    // 25 and Alt at 49, so Alt+F10 is 48 + 10 = 58. PC scan codes run on from F1 to F10 (0x3B to
    // 0x44), but F11 and F12 sit apart at 0x85 and 0x86.
    run_cases(d, {
                     {"a", {ch('a')}, {chr('a')}},
                     {"Enter", {ch(13)}, {chr(13)}},
                     {"keypad Enter", {kc(KEY_ENTER)}, {chr(13)}},
                     {"Ctrl+J", {ch(10)}, {chr(10)}},
                     {"Tab", {ch(9)}, {chr(9)}},
                     {"Shift+Tab", {kc(KEY_BTAB)}, {ext(0x0F)}},
                     {"Ctrl+A", {ch(1)}, {chr(1)}},
                     {"Ctrl+Z", {ch(26)}, {chr(26)}},
                     {"BackSpace as DEL", {ch(0x7F)}, {chr(8)}},
                     {"BackSpace key code", {kc(KEY_BACKSPACE)}, {chr(8)}},
                     {"Ctrl+H", {ch(8)}, {chr(8)}},
                     {"Ctrl+Space as NUL", {ch(0)}, {chr(0x20)}},
                     {"Alt+Ctrl+Space", {ch(27), ch(0)}, {chr(27), chr(0x20)}},
                     {"F1", {kc(KEY_F(1))}, {ext(0x3B)}},
                     {"F10", {kc(KEY_F(10))}, {ext(0x44)}},
                     {"F11", {kc(KEY_F(11))}, {ext(0x85)}},
                     {"F12", {kc(KEY_F(12))}, {ext(0x86)}},
                     {"Shift+F1", {kc(KEY_F(13))}, {ext(0x54)}},
                     {"Shift+F10", {kc(KEY_F(22))}, {ext(0x5D)}},
                     {"Shift+F12", {kc(KEY_F(24))}, {ext(0x88)}},
                     {"Ctrl+F1", {kc(KEY_F(25))}, {ext(0x5E)}},
                     {"Ctrl+F11", {kc(KEY_F(35))}, {ext(0x89)}},
                     {"Alt+F1", {kc(KEY_F(49))}, {ext(0x68)}},
                     {"Alt+F10", {kc(KEY_F(58))}, {ext(0x71)}},
                     {"Alt+F12", {kc(KEY_F(60))}, {ext(0x8C)}},
                     {"Insert", {kc(KEY_IC)}, {ext(0x52)}},
                     {"Delete", {kc(KEY_DC)}, {ext(0x53)}},
                     {"Home", {kc(KEY_HOME)}, {ext(0x47)}},
                     {"End", {kc(KEY_END)}, {ext(0x4F)}},
                     {"PgUp", {kc(KEY_PPAGE)}, {ext(0x49)}},
                     {"PgDn", {kc(KEY_NPAGE)}, {ext(0x51)}},
                     {"arrows",
                      {kc(KEY_UP), kc(KEY_DOWN), kc(KEY_LEFT), kc(KEY_RIGHT)},
                      {ext(0x48), ext(0x50), ext(0x4B), ext(0x4D)}},
                     {"unknown key code", {kc(KEY_F(40))}, {}},
                 });
}

TEST(frontend_keys, escape_prefix_means_alt) {
    terminal_key_decoder d(0x7F);
    // Esc merges with the next input only if that input has an Alt form. Otherwise both keys come
    // out, Esc first, and an unknown key code vanishes while the Esc before it stays.
    run_cases(d, {
                     {"lone Esc", {ch(27)}, {chr(27)}},
                     {"Esc Esc", {ch(27), ch(27)}, {chr(27), chr(27)}},
                     {"Alt+a", {ch(27), ch('a')}, {ext(0x1E)}},
                     {"Alt+Shift+A", {ch(27), ch('A')}, {ext(0x1E)}},
                     {"Alt+q Alt+m", {ch(27), ch('q'), ch(27), ch('m')}, {ext(0x10), ext(0x32)}},
                     {"Alt+1 Alt+0", {ch(27), ch('1'), ch(27), ch('0')}, {ext(0x78), ext(0x81)}},
                     {"Alt+BackSpace", {ch(27), ch(0x7F)}, {ext(0x0E)}},
                     {"Alt+Enter", {ch(27), ch(13)}, {ext(0x1C)}},
                     {"Esc then char without Alt form", {ch(27), ch('!')}, {chr(27), chr('!')}},
                     {"Esc then F1 is Alt+F1", {ch(27), kc(KEY_F(1))}, {ext(0x68)}},
                     {"Esc then Up is Alt+Up", {ch(27), kc(KEY_UP)}, {ext(0x98)}},
                     {"Esc then Shift+Tab", {ch(27), kc(KEY_BTAB)}, {chr(27), ext(0x0F)}},
                     {"Esc then unknown key code", {ch(27), kc(KEY_F(40))}, {chr(27)}},
                     {"pending Esc across end of input", {ch('x'), ch(27)}, {chr('x'), chr(27)}},
                 });
}

TEST(frontend_keys, escape_is_not_held_across_reads) {
    terminal_key_decoder d;
    key_queue q;
    d.feed(ch(27), q);
    // Releases the Esc as a key of its own; without this call the 'a' below would join it and come
    // out as Alt+a, scan code 0x1E.
    d.end_of_input(q);
    d.feed(ch('a'), q);
    d.end_of_input(q);
    EXPECT_EQ(q.pop(), chr(27));
    EXPECT_EQ(q.pop(), chr('a'));
    EXPECT_TRUE(q.empty());
}

TEST(frontend_keys, backspace_sending_ctrl_h) {
    // With ^H as the BackSpace character, DEL is not translated and passes through as 0x7F.
    terminal_key_decoder d(0x08);
    run_cases(d, {
                     {"BackSpace as ^H", {ch(8)}, {chr(8)}},
                     {"Ctrl+BackSpace as DEL", {ch(0x7F)}, {chr(0x7F)}},
                 });
}

// The same key always gives the same code: a Ctrl+BackSpace sequence in
// between does not change what ^H means.
TEST(frontend_keys, ctrl_h_stays_itself_around_a_ctrl_backspace_sequence) {
    terminal_key_decoder d(0x7F);
    // Lies above KEY_MAX, so it cannot clash with a KEY_* constant.
    const int ctrl_backspace = 0x3002;
    d.bind(ctrl_backspace, chr(0x7F));
    run_cases(d, {
                     {"^H before: Ctrl+H", {ch(8)}, {chr(8)}},
                     {"Ctrl+BackSpace sequence", {kc(ctrl_backspace)}, {chr(0x7F)}},
                     {"^H after: Ctrl+H", {ch(8)}, {chr(8)}},
                     {"BackSpace unchanged", {ch(0x7F)}, {chr(8)}},
                 });
}

TEST(frontend_keys, unicode_characters_to_cp437) {
    terminal_key_decoder d;
    // Input values are Unicode code points. One without a CP437 place gives no key at all, not a
    // substitute such as '?'.
    run_cases(d, {
                     {"e acute", {ch(0xE9)}, {chr(0x82)}},
                     {"pound", {ch(0xA3)}, {chr(0x9C)}},
                     {"box drawing", {ch(0x2554)}, {chr(0xC9)}},
                     {"smiley glyph", {ch(0x263A)}, {chr(0x01)}},
                     {"not in CP437 dropped", {ch(0x20AC), ch(0xC0)}, {}},
                     {"C1 control dropped", {ch(0x9B)}, {}},
                 });
}

TEST(frontend_keys, terminal_specific_codes_bound_at_start) {
    terminal_key_decoder d;
    const int ctrl_up = 0x3000;
    EXPECT_FALSE(d.is_bound(ctrl_up));
    d.bind(ctrl_up, ext(0x8D));
    d.bind(0x3001, chr(0x7F));
    run_cases(d,
              {
                  {"Ctrl+Up", {kc(ctrl_up)}, {ext(0x8D)}},
                  {"bound character key", {kc(0x3001)}, {chr(0x7F)}},
                  {"Esc then a code without Alt form", {ch(27), kc(ctrl_up)}, {chr(27), ext(0x8D)}},
              });
}

TEST(frontend_keys, alt_scan_codes_of_the_pc_keyboard) {
    const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    // Scan code of the first letter in each row; the others follow one by one, so 'r', at index 3
    // of the top row, must give 0x10 + 3 = 0x13.
    const int first[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i] != 0; ++i)
            EXPECT_EQ(terminal_key_decoder::alt_scan_code(rows[r][i]),
                      std::optional<std::uint8_t>(first[r] + i))
                << rows[r][i];
}

} // namespace
} // namespace mk
