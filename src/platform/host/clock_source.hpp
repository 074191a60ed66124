// The host's clocks: local calendar time for the Dragon's clock request, and
// a monotonic millisecond count for timers and waits.
#pragma once

#include <cstdint>

namespace mk {

struct local_date_time {
    int year = 0;  // four digits, e.g. 1997
    int month = 1; // 1-12
    int day = 1;   // 1-31
    int hours = 0; // 0-23
    int minutes = 0;
    int seconds = 0;
};

class clock_source {
  public:
    virtual ~clock_source() = default;
    virtual local_date_time local_now() const = 0;
    virtual std::uint64_t now_ms() const = 0;
};

// The real clocks of the machine.
class system_clock_source final : public clock_source {
  public:
    local_date_time local_now() const override;
    std::uint64_t now_ms() const override;
};

// One shared instance of the real clocks (they keep no state), for modules
// that time things when no other clock is handed to them.
const clock_source& system_clocks();

} // namespace mk
