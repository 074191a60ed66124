/*
 * Walks the bytes from a position to the next line end and returns the text together with the
 * position to pass in for the following line.
 */
#include "ui/help_file.hpp"

#include "ui/help_format.hpp"

namespace mk {

std::optional<help_file::line> help_file::line_at(long pos) const {
    if (pos < 0 || pos >= size()) return std::nullopt;
    const auto end = bytes_.size();
    auto at = static_cast<std::size_t>(pos);
    line out;
    // The line end at 'at', if one starts there: its length, else 0.
    const auto line_end_at = [&](std::size_t i) -> std::size_t {
        if (i < end && bytes_[i] == '\n') return 1;
        if (i + 1 < end && bytes_[i] == '\r' && bytes_[i + 1] == '\n') return 2;
        return 0;
    };
    while (at < end && out.text.size() < help_format::max_line_read) {
        if (const std::size_t n = line_end_at(at)) {
            out.next = static_cast<long>(at + n);
            return out;
        }
        out.text += static_cast<char>(bytes_[at++]);
    }
    // A line of exactly 198 characters leaves the loop before its line end is seen; without this
    // step the next read would give an empty line.
    at += line_end_at(at);
    out.next = static_cast<long>(at);
    return out;
}

} // namespace mk
