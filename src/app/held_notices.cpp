/*
 * Lines are moved into a vector and printed by the destructor, which adds each newline.
 */
#include "app/held_notices.hpp"

#include <cstdio>
#include <utility>

namespace mk {

held_notices::~held_notices() {
    for (const std::string& line : lines_)
        std::fprintf(stderr, "%s\n", line.c_str());
}

void held_notices::hold(std::string line) {
    lines_.push_back(std::move(line));
}

} // namespace mk
