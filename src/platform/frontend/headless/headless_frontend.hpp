// The front-end with no display (--ui=headless, and tests): keys and mouse
// reports come from a queue that the owner fills with inject(); presents,
// bells and the text rows each present was asked to draw are counted, so
// tests can see what the program asked to show and that only damage was.
#pragma once

#include <cstdint>
#include <deque>
#include <variant>

#include "platform/frontend/frontend.hpp"

namespace mk {

class headless_frontend final : public frontend {
  public:
    void inject(pc_key key) { pending_.emplace_back(key); }
    void inject(const mouse_report& report) { pending_.emplace_back(report); }
    void set_mouse_available(bool on) { mouse_ = on; }
    // Whether injected input is still waiting for the next read_input().
    bool input_pending() const { return !pending_.empty(); }
    // Stands for a display that went away.
    void lose() { lost_ = true; }

    void read_input(input_queue& in) override;
    void present(const display_state& display) override;
    void wait(std::span<const int> fds, int timeout_ms) override;
    bool has_mouse() const override { return mouse_; }
    bool lost() const override { return lost_; }
    void shutdown() override { shut_down_ = true; }

    std::uint64_t presents() const { return presents_; }
    // Bells rung: one per present that found a bell pending.
    std::uint64_t bells() const { return bells_; }
    // Text rows the presents were asked to draw, in all.
    std::uint64_t rows_drawn() const { return rows_drawn_; }
    // The pointer as the last present showed it.
    pointer_state last_pointer() const { return last_pointer_; }
    bool is_shut_down() const { return shut_down_; }

  private:
    std::deque<std::variant<pc_key, mouse_report>> pending_;
    std::uint64_t presents_ = 0;
    std::uint64_t bells_ = 0;
    std::uint64_t rows_drawn_ = 0;
    pointer_state last_pointer_{};
    bool mouse_ = false;
    bool lost_ = false;
    bool shut_down_ = false;
};

} // namespace mk
