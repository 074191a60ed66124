// Directory entries: the name with its end mark, and the descriptor's LSN.
#include "rbf/dir_entry.hpp"

#include "rbf/byte_order.hpp"

namespace mk::rbf {
namespace {

// Plain ASCII folding, independent of the locale; other characters come back unchanged.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '$' || c == '-';
}

} // namespace

// Collects characters with the top bit removed until the byte that carries the end mark, which is
// itself part of the name. A zero character before that, as in an entry from free_mark(), or no
// mark in the whole field gives no name.
std::optional<std::string> dir_entry::name() const {
    std::string text;
    for (std::uint8_t b : raw_name) {
        if ((b & 0x7F) == 0) return std::nullopt;
        text.push_back(static_cast<char>(b & 0x7F));
        if ((b & name_end_mark) != 0) return text;
    }
    return std::nullopt;
}

// The positions come from entry_layout, which encode() walks as well, so both directions agree.
// bytes must reach to the end of the last field, as the field copy does not check its length.
dir_entry dir_entry::decode(std::span<const std::uint8_t> bytes) {
    dir_entry e;
    for (const auto& f : entry_layout) {
        switch (f.which) {
        case entry_field::name:
            load_field(e.raw_name, bytes, f.offset, f.size);
            break;
        case entry_field::fd_lsn:
            load_field(e.fd_lsn, bytes, f.offset, f.size);
            break;
        }
    }
    return e;
}

// Writes only the fields named in entry_layout; other bytes of out keep their values.
void dir_entry::encode(std::span<std::uint8_t> out) const {
    for (const auto& f : entry_layout) {
        switch (f.which) {
        case entry_field::name:
            store_field(raw_name, out, f.offset, f.size);
            break;
        case entry_field::fd_lsn:
            store_field(fd_lsn, out, f.offset, f.size);
            break;
        }
    }
}

dir_entry dir_entry::make(std::string_view name, std::uint32_t fd_lsn) {
    dir_entry e;
    // A name longer than the field is cut without notice, so callers should test it with
    // valid_name() first.
    const std::size_t n = std::min(name.size(), e.raw_name.size());
    for (std::size_t i = 0; i < n; ++i)
        e.raw_name[i] = static_cast<std::uint8_t>(name[i] & 0x7F);
    // The mark goes on the last character kept: for "CMDS" that is the S. An empty name has no
    // character to carry it.
    if (n > 0) e.raw_name[n - 1] |= name_end_mark;
    e.fd_lsn = fd_lsn;
    return e;
}

// The reason is stored only on failure and only if why is not null; on success why is left
// unchanged.
bool valid_name(std::string_view name, std::string* why) {
    auto fail = [&](std::string text) {
        if (why != nullptr) *why = std::move(text);
        return false;
    };
    if (name.empty()) return fail("an empty name");
    if (name.size() > max_name_length)
        return fail("\"" + std::string(name) + "\" is longer than 29 characters");
    // Both consist of permitted characters, so the character test below would let them pass.
    if (name == "." || name == "..") return fail("\"" + std::string(name) + "\" is reserved");
    for (char c : name)
        if (!name_char(c))
            return fail("\"" + std::string(name) +
                        "\" holds a character OS-9 names cannot (letters, digits, . _ $ -)");
    return true;
}

dir_entry free_mark(const dir_entry& e) {
    dir_entry freed = e;
    // Only the first byte is cleared: the rest of the name and the descriptor's LSN survive in the
    // freed entry.
    freed.raw_name[0] = 0;
    return freed;
}

std::string shown_name(std::string_view name) {
    std::string shown(name);
    // Control characters are replaced one for one, so the shown name keeps its length.
    for (char& c : shown)
        if (c < 0x20 || c == 0x7F) c = '?';
    return shown;
}

// Letter case is ignored but the lengths must agree: "Sys" matches "SYS", not "SYS1".
bool names_match(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

} // namespace mk::rbf
