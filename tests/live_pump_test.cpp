// The pump and the idle wait with a manual clock and a recording front-end:
// presents only when the display has damage and a frame is due, a bell alone
// is damage, repeated pumps within a couple of milliseconds do nothing, the
// idle wait blocks until the next frame is due or for its cap, a polled link
// spins after activity and then rests, and a stop or a lost display ends
// every wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_clock.hpp"
#include "platform/display_state.hpp"
#include "platform/frontend/frontend.hpp"
#include "platform/live_pump.hpp"
#include "platform/signal_watch.hpp"

namespace mk {
namespace {

class recording_frontend final : public frontend {
  public:
    void read_input(input_queue& in) override {
        ++reads;
        in.mouse_available = true;
        for (const auto& r : mouse)
            in.push(r);
        mouse.clear();
    }
    void present(const display_state&) override { ++presents; }
    void wait(std::span<const int> fds, int timeout_ms) override {
        waits.push_back(timeout_ms);
        waited_fds.assign(fds.begin(), fds.end());
    }
    bool has_mouse() const override { return true; }
    bool lost() const override { return is_lost; }
    void shutdown() override {}

    int reads = 0;
    int presents = 0;
    std::vector<int> waits;
    std::vector<int> waited_fds;
    std::vector<mouse_report> mouse;
    bool is_lost = false;
};

class manual_stop final : public stop_source {
  public:
    bool check() override { return stopped; }
    int fd() const override { return 42; }
    bool stopped = false;
};

// One step of a scenario: move the clock, change the display, call the pump.
enum class change { none, cell, bell, pointer };
enum class call { pump, wait_link, wait_polled, activity, rest };

struct step {
    std::uint64_t advance_ms;
    change what;
    call how;
    int presents_after; // total presents so far
    int wait_timeout;   // the front-end wait this step made; -2 none
};

struct pump_case {
    const char* name;
    std::vector<step> steps;
};

void PrintTo(const pump_case& c, std::ostream* os) {
    *os << c.name;
}

constexpr int no_wait = -2;

class live_pump_table : public ::testing::TestWithParam<pump_case> {};

TEST_P(live_pump_table, presents_and_waits) {
    manual_clock clock;
    text_screen screen;
    console con(screen);
    display_state display(con);
    input_queue input;
    manual_stop stop;
    recording_frontend front;
    live_pump pump(display, input, clock, stop, front);
    display.move_pointer(0, 0); // on a known cell: showing it draws it
    int n = 0;
    for (const step& s : GetParam().steps) {
        clock.advance(s.advance_ms);
        switch (s.what) {
        case change::none:
            break;
        case change::cell:
            con.cprintf('x');
            break;
        case change::bell:
            con.cprintf(7);
            break;
        case change::pointer:
            display.show_pointer(!display.pointer_on());
            break;
        }
        const std::size_t waits_before = front.waits.size();
        switch (s.how) {
        case call::pump:
            pump.pump();
            break;
        case call::wait_link:
            pump.wait_idle(7);
            break;
        case call::wait_polled:
            pump.wait_idle(-1);
            break;
        case call::activity:
            pump.activity();
            break;
        case call::rest:
            pump.rest(300);
            break;
        }
        const int waited = front.waits.size() > waits_before ? front.waits.back() : no_wait;
        EXPECT_EQ(front.presents, s.presents_after) << "step " << n;
        EXPECT_EQ(waited, s.wait_timeout) << "step " << n;
        ++n;
    }
}

const pump_case pump_cases[] = {
    {"first pump presents the whole screen, then nothing without damage",
     {{0, change::none, call::pump, 1, no_wait},
      {100, change::none, call::pump, 1, no_wait},
      {100, change::none, call::pump, 1, no_wait}}},
    {"a change within a frame waits for the frame",
     {{0, change::none, call::pump, 1, no_wait},
      {5, change::cell, call::pump, 1, no_wait},
      {5, change::none, call::pump, 1, no_wait},
      {6, change::none, call::pump, 2, no_wait}}},
    {"a bell alone is presented, once",
     {{0, change::none, call::pump, 1, no_wait},
      {20, change::bell, call::pump, 2, no_wait},
      {20, change::none, call::pump, 2, no_wait}}},
    {"the pointer shown or hidden is damage",
     {{0, change::none, call::pump, 1, no_wait},
      {20, change::pointer, call::pump, 2, no_wait},
      {20, change::pointer, call::pump, 3, no_wait}}},
    {"the idle wait on a link blocks for its cap when nothing is pending",
     {{0, change::none, call::pump, 1, no_wait},
      {1, change::none, call::wait_link, 1, live_pump::max_block_ms}}},
    {"the idle wait presents what is pending when the frame is due",
     {{0, change::none, call::pump, 1, no_wait},
      {20, change::cell, call::wait_link, 2, live_pump::max_block_ms}}},
    {"the idle wait wakes for a frame not yet due",
     {{0, change::none, call::pump, 1, no_wait}, {6, change::cell, call::wait_link, 1, 10}}},
    {"a polled link spins after activity, then rests 1 ms, then quiet_poll_ms",
     {{0, change::none, call::activity, 0, no_wait},
      {5, change::none, call::wait_polled, 1, no_wait},
      {live_pump::spin_ms, change::none, call::wait_polled, 1, 1},
      {live_pump::settle_ms, change::none, call::wait_polled, 1, live_pump::quiet_poll_ms}}},
    {"a dialog's rest blocks for what it asks when nothing is pending",
     {{0, change::none, call::pump, 1, no_wait}, {3, change::none, call::rest, 1, 300}}},
};

INSTANTIATE_TEST_SUITE_P(cases, live_pump_table, ::testing::ValuesIn(pump_cases));

struct pump_rig {
    manual_clock clock;
    text_screen screen;
    console con{screen};
    display_state display{con};
    input_queue input;
    manual_stop stop;
    recording_frontend front;
    live_pump pump{display, input, clock, stop, front};
};

TEST(live_pump, pumps_within_the_gap_read_nothing) {
    pump_rig t;
    t.pump.pump();
    t.clock.advance(1);
    t.pump.pump();
    EXPECT_EQ(t.front.reads, 1);
    t.clock.advance(live_pump::min_pump_gap_ms);
    t.pump.pump();
    EXPECT_EQ(t.front.reads, 2);
}

TEST(live_pump, waits_on_the_link_and_the_stop_descriptor) {
    pump_rig t;
    t.pump.pump();
    t.clock.advance(1);
    t.pump.wait_idle(7);
    EXPECT_EQ(t.front.waited_fds, (std::vector<int>{7, 42}));
}

// The screen saver's next step: the idle wait returns by then, on a stream
// link and on a polled one, and the hint lapses once it is due.
TEST(live_pump, idle_waits_end_when_a_duty_falls_due) {
    for (const int link_fd : {7, -1}) {
        pump_rig t;
        t.pump.pump();
        t.clock.advance(live_pump::settle_ms + 1);
        t.pump.wake_by(t.clock.now_ms() + 100);
        t.clock.advance(30);
        t.pump.wait_idle(link_fd);
        const int cap = link_fd < 0 ? live_pump::quiet_poll_ms : live_pump::max_block_ms;
        EXPECT_EQ(t.front.waits.back(), std::min(70, cap)) << link_fd;
        t.clock.advance(80);
        t.pump.wait_idle(link_fd);
        EXPECT_EQ(t.front.waits.back(), 0) << link_fd << ": overdue";
        t.clock.advance(5);
        t.pump.wait_idle(link_fd);
        EXPECT_EQ(t.front.waits.back(), cap) << link_fd << ": the hint lapsed";
    }
}

TEST(live_pump, the_pointer_follows_the_mouse) {
    pump_rig t;
    t.front.mouse.push_back(mouse_report{12, 7, 0, 0, 0, true});
    t.pump.pump();
    EXPECT_EQ(t.display.pointer().col, 12);
    EXPECT_EQ(t.display.pointer().row, 7);
}

// A shown pointer that the mouse has not yet placed is not drawn where a
// reset parked it; the first report draws it on the mouse's cell.
TEST(live_pump, the_pointer_is_drawn_once_the_mouse_has_reported) {
    pump_rig t;
    t.display.park_pointer(40, 12);
    t.input.mouse.reset(40, 12);
    t.display.show_pointer(true);
    t.pump.pump();
    EXPECT_FALSE(t.display.pointer().shown);
    EXPECT_EQ(t.front.presents, 1) << "the first screen, without a pointer";
    t.clock.advance(live_pump::frame_ms);
    t.pump.pump();
    EXPECT_EQ(t.front.presents, 1) << "nothing more to draw";
    t.front.mouse.push_back(mouse_report{3, 4, 0, 0, 0, true});
    t.clock.advance(live_pump::frame_ms);
    t.pump.pump();
    EXPECT_EQ(t.display.pointer(), (pointer_state{true, 3, 4}));
    EXPECT_EQ(t.front.presents, 2);
}

TEST(live_pump, a_stop_or_a_lost_display_ends_the_waits) {
    for (const bool lose : {false, true}) {
        pump_rig t;
        t.pump.pump();
        EXPECT_FALSE(t.pump.stop_requested());
        if (lose)
            t.front.is_lost = true;
        else
            t.stop.stopped = true;
        t.clock.advance(5);
        t.pump.pump();
        EXPECT_TRUE(t.pump.stop_requested()) << (lose ? "lost display" : "signal");
        const std::size_t waits = t.front.waits.size();
        t.pump.wait_idle(7);
        EXPECT_EQ(t.front.waits.size(), waits) << "no wait once stopping";
    }
}

} // namespace
} // namespace mk
