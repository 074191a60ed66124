// The machine's real clocks: local calendar time and a monotonic
// millisecond count.
#include <ctime>

#include "platform/host/clock_source.hpp"

namespace mk {

local_date_time system_clock_source::local_now() const {
    local_date_time now;
    const std::time_t t = std::time(nullptr);
    std::tm parts{};
    if (localtime_r(&t, &parts) == nullptr) return now;
    now.year = parts.tm_year + 1900;
    now.month = parts.tm_mon + 1;
    now.day = parts.tm_mday;
    now.hours = parts.tm_hour;
    now.minutes = parts.tm_min;
    // A leap second (60) is reported as 59: the Dragon's clock has no 60.
    now.seconds = parts.tm_sec > 59 ? 59 : parts.tm_sec;
    return now;
}

std::uint64_t system_clock_source::now_ms() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

const clock_source& system_clocks() {
    static const system_clock_source clocks;
    return clocks;
}

} // namespace mk
