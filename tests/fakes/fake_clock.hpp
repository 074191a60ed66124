// A clock for tests: milliseconds move only when the test says so.
#pragma once

#include <cstdint>

#include "platform/host/clock_source.hpp"

namespace mk {

class manual_clock final : public clock_source {
  public:
    local_date_time local_now() const override { return {}; }
    std::uint64_t now_ms() const override { return now_; }
    void advance(std::uint64_t ms) { now_ += ms; }

  private:
    std::uint64_t now_ = 1000;
};

} // namespace mk
