// One help file held in memory, read as text a line at a time from byte
// positions, the way the viewer walks the index and the help text: a line
// starts at a position and ends at CR LF or LF (not kept), at the end of the
// file, or after help_format::max_line_read characters (the rest of such a
// line is read as the next line). Other bytes, a lone CR or NUL included,
// are characters of the line. Positions outside the file read no line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mk {

class help_file {
  public:
    struct line {
        std::string text;
        long next = 0; // position of the line after it
    };

    help_file() = default;
    explicit help_file(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    long size() const { return static_cast<long>(bytes_.size()); }
    // The line at pos; nullopt when pos is not inside the file.
    std::optional<line> line_at(long pos) const;

  private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace mk
