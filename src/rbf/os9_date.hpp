// An OS-9 date as RBF stores it: year - 1900, month, day, hour, minute, one
// byte each (a file's creation date keeps only the first three).
#pragma once

#include <array>
#include <cstdint>

namespace mk::rbf {

struct os9_date {
    std::uint8_t year = 0; // years since 1900
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;

    std::array<std::uint8_t, 5> bytes() const { return {year, month, day, hour, minute}; }
    static os9_date from(const std::array<std::uint8_t, 5>& b) {
        return {b[0], b[1], b[2], b[3], b[4]};
    }
    std::array<std::uint8_t, 3> day_bytes() const { return {year, month, day}; }
    friend bool operator==(const os9_date&, const os9_date&) = default;
};

} // namespace mk::rbf
