// The help index (help_format.hpp): topic lookup by key and the reading of
// one entry. Lookup compares the key with the start of every line in turn,
// letter case ignored, whatever the line's role, and gives the position of
// the line before the first match (0 when the very first line matches), or
// not_found. An entry is read from its title line on: title, key and
// position lines (whichever the file holds), then the reference lines while
// they begin with "%%".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/help_file.hpp"

namespace mk {

struct help_entry {
    std::string title;                       // the title line from its second character on
    std::string key;                         // the key line
    std::optional<long> text_pos;            // none when the position line is not ":number"
    std::vector<std::string> reference_keys; // what follows "%%", in order
};

class help_index {
  public:
    static constexpr long not_found = -1;

    explicit help_index(const help_file& file) : file_(file) {}

    long get_topic_fpos(std::string_view topic) const;
    // The entry whose title line is at fpos; an fpos outside the index reads
    // an empty entry. At most max_references reference keys are kept.
    help_entry read_entry(long fpos) const;
    // The title of the entry at fpos, as read_entry gives it.
    std::string title_at(long fpos) const;

  private:
    const help_file& file_;
};

} // namespace mk
