// The terminal-specific part of the key table, set up when the terminal front-
// end starts: modified editing keys have key codes that ncurses assigns per
// terminal (from terminfo names such as kUP5), and terminals whose terminfo
// lacks the xterm modifier sequences (screen, for one) get them defined, as
// well as the sequences that xterm's "modify other keys" and the CSI-u
// protocol send for Ctrl+Tab, Ctrl+BackSpace and friends.
#include <curses.h>

#include <array>
#include <string>

#include "platform/frontend/terminal/terminal_frontend.hpp"

namespace mk {

namespace {

// Key codes this front-end hands to define_key for sequences the terminfo
// entry does not know; well clear of the codes ncurses assigns itself.
constexpr int first_private_key_code = 0x3000;

struct editing_key_sequence {
    const char* cap; // terminfo extended name stem: kUP, kDN, ...
    char csi_final;  // xterm: CSI 1 ; m <final>  (0: uses number)
    int csi_number;  // xterm: CSI <number> ; m ~
    editing_key key;
};

constexpr std::array<editing_key_sequence, 10> editing_keys = {{
    {"kUP", 'A', 0, editing_key::up},
    {"kDN", 'B', 0, editing_key::down},
    {"kRIT", 'C', 0, editing_key::right},
    {"kLFT", 'D', 0, editing_key::left},
    {"kHOM", 'H', 0, editing_key::home},
    {"kEND", 'F', 0, editing_key::end},
    {"kIC", 0, 2, editing_key::insert},
    {"kDC", 0, 3, editing_key::del},
    {"kPRV", 0, 5, editing_key::page_up},
    {"kNXT", 0, 6, editing_key::page_down},
}};

// Function keys F1-F12 as xterm sends them with modifiers.
constexpr std::array<const char*, 12> f_key_csi = {
    "1;%dP",  "1;%dQ",  "1;%dR",  "1;%dS",  "15;%d~", "17;%d~",
    "18;%d~", "19;%d~", "20;%d~", "21;%d~", "23;%d~", "24;%d~",
};

struct sequence_key {
    const char* sequence;
    pc_key key;
};

// Unmodified keys in the forms other terminals use, and keys that only
// reach a program through modifyOtherKeys (CSI 27;m;c~) or CSI-u (CSI c;m u).
const std::array<sequence_key, 34> other_sequences = {{
    {"\033[1~", pc_key::extended_key(0x47)},      {"\033[7~", pc_key::extended_key(0x47)},
    {"\033OH", pc_key::extended_key(0x47)},       {"\033[H", pc_key::extended_key(0x47)},
    {"\033[4~", pc_key::extended_key(0x4F)},      {"\033[8~", pc_key::extended_key(0x4F)},
    {"\033OF", pc_key::extended_key(0x4F)},       {"\033[F", pc_key::extended_key(0x4F)},
    {"\033[11~", pc_key::extended_key(0x3B)},     {"\033[12~", pc_key::extended_key(0x3C)},
    {"\033[13~", pc_key::extended_key(0x3D)},     {"\033[14~", pc_key::extended_key(0x3E)},
    {"\033[[A", pc_key::extended_key(0x3B)},      {"\033[[B", pc_key::extended_key(0x3C)},
    {"\033[[C", pc_key::extended_key(0x3D)},      {"\033[[D", pc_key::extended_key(0x3E)},
    {"\033[[E", pc_key::extended_key(0x3F)},      {"\033[Z", pc_key::extended_key(0x0F)},
    {"\033[27;5;9~", pc_key::extended_key(0x94)}, {"\033[9;5u", pc_key::extended_key(0x94)},
    {"\033[27;6;9~", pc_key::extended_key(0x94)}, {"\033[9;6u", pc_key::extended_key(0x94)},
    {"\033[27;2;9~", pc_key::extended_key(0x0F)}, {"\033[9;2u", pc_key::extended_key(0x0F)},
    {"\033[27;5;127~", pc_key::character(0x7F)},  {"\033[127;5u", pc_key::character(0x7F)},
    {"\033[27;5;8~", pc_key::character(0x7F)},    {"\033[8;5u", pc_key::character(0x7F)},
    {"\033[27;2;127~", pc_key::character(0x08)},  {"\033[127;2u", pc_key::character(0x08)},
    {"\033[27;5;13~", pc_key::character(0x0A)},   {"\033[13;5u", pc_key::character(0x0A)},
    {"\033[27;2;13~", pc_key::character(0x0D)},   {"\033[13;2u", pc_key::character(0x0D)},
}};

std::string format_csi(const char* pattern, int modifier) {
    char buf[32];
    std::snprintf(buf, sizeof buf, pattern, modifier);
    return std::string("\033[") + buf;
}

} // namespace

void terminal_frontend::bind_capability(const char* capname, pc_key key) {
    const char* s = tigetstr(capname);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
    const int code = key_defined(s);
    if (code > 0) decoder_.bind(code, key);
}

void terminal_frontend::bind_sequence(const char* sequence, pc_key key) {
    const int code = key_defined(sequence);
    if (code > 0) {
        // Known to the terminfo entry already; the fixed KEY_* codes keep
        // their own meaning, the terminal's private codes learn this one.
        if (!decoder_.is_bound(code)) decoder_.bind(code, key);
        return;
    }
    if (code < 0) return; // a prefix of (or prefixed by) another key's sequence
    if (next_key_code_ == 0) next_key_code_ = first_private_key_code;
    const int fresh = next_key_code_++;
    if (define_key(sequence, fresh) == OK) decoder_.bind(fresh, key);
}

void terminal_frontend::bind_terminal_keys() {
    // Modifier numbers: 2 Shift, 3 Alt, 5 Ctrl, 6 Ctrl+Shift (as Ctrl).
    for (const auto& k : editing_keys) {
        const std::string stem = k.cap;
        const struct {
            int modifier;
            std::uint8_t scan;
        } forms[] = {{2, scans_of(k.key).plain},
                     {3, scans_of(k.key).alt},
                     {5, scans_of(k.key).ctrl},
                     {6, scans_of(k.key).ctrl}};
        for (const auto& f : forms) {
            const pc_key key = pc_key::extended_key(f.scan);
            // Shifted forms: kUP, kDN have no digit; kLFT/kRIT/kHOM/... are
            // standard ncurses keys when shifted, already in the fixed table.
            const std::string cap = f.modifier == 2 ? stem : stem + std::to_string(f.modifier);
            bind_capability(cap.c_str(), key);
            const std::string seq =
                k.csi_final != 0
                    ? format_csi((std::string("1;%d") + k.csi_final).c_str(), f.modifier)
                    : format_csi((std::to_string(k.csi_number) + ";%d~").c_str(), f.modifier);
            bind_sequence(seq.c_str(), key);
        }
    }
    for (std::size_t i = 0; i < f_key_csi.size(); ++i) {
        bind_sequence(format_csi(f_key_csi[i], 2).c_str(),
                      pc_key::extended_key(f_key_scan_shift[i]));
        bind_sequence(format_csi(f_key_csi[i], 5).c_str(),
                      pc_key::extended_key(f_key_scan_ctrl[i]));
        bind_sequence(format_csi(f_key_csi[i], 3).c_str(), pc_key::extended_key(f_key_scan_alt[i]));
        bind_sequence(format_csi(f_key_csi[i], 6).c_str(),
                      pc_key::extended_key(f_key_scan_ctrl[i]));
    }
    // F1-F4 in their SS3 and CSI forms, for terminals whose entry has the other.
    const char* f1_4_ss3[] = {"\033OP", "\033OQ", "\033OR", "\033OS"};
    for (int i = 0; i < 4; ++i)
        bind_sequence(f1_4_ss3[i],
                      pc_key::extended_key(f_key_scan_plain[static_cast<std::size_t>(i)]));
    for (const auto& s : other_sequences)
        bind_sequence(s.sequence, s.key);
}

} // namespace mk
