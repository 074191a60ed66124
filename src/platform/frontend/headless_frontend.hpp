// The front-end with no display (--ui=headless, and tests): keys come from a
// queue that the owner fills with inject(); presents and bells are counted,
// and the last presented frame is remembered, so tests can see what the
// program asked to show.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/frontend/frontend.hpp"

namespace mk {

class headless_frontend final : public frontend {
  public:
    void inject(pc_key key) { pending_.push_back(key); }

    void read_input(key_queue& keys) override;
    void present(const console& con) override;
    int input_fd() const override { return -1; }
    void shutdown() override { shut_down_ = true; }

    std::uint64_t presents() const { return presents_; }
    // Bells rung: one per present that found the bell count advanced, as the
    // terminal rings them.
    std::uint64_t bells() const { return bells_; }
    std::uint64_t presented_generation() const { return generation_; }
    bool is_shut_down() const { return shut_down_; }

  private:
    std::deque<pc_key> pending_;
    std::uint64_t presents_ = 0;
    std::uint64_t bells_ = 0;
    std::uint64_t bell_count_seen_ = 0;
    std::uint64_t generation_ = 0;
    bool shut_down_ = false;
};

} // namespace mk
