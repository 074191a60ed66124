// The usages of a choice table (the --link kinds, the --ui front-ends) as one
// list for help texts and error lines: "a, b, c" or "a, b or c".
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace mk {

// rows: any range of rows that have a `usage`; last_separator goes between
// the last two, ", " between the others.
template <class Rows> std::string usage_list(const Rows& rows, std::string_view last_separator) {
    std::string list;
    const std::size_t count = std::size(rows);
    std::size_t index = 0;
    for (const auto& row : rows) {
        if (index > 0) list += index + 1 == count ? last_separator : std::string_view(", ");
        list += row.usage;
        ++index;
    }
    return list;
}

} // namespace mk
