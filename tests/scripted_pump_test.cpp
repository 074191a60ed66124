// The tests' scripted pump, which many tests lean on to wait, type and stop:
// when it asks the program to stop, when the script's keys arrive and how
// much time passes, and what its snapshots and noted screens hold. A pump
// that stopped too early or typed too soon would let those tests pass
// without testing anything.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_clock.hpp"
#include "fakes/scripted_pump.hpp"
#include "platform/frontend/input_events.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/text_screen.hpp"

namespace mk::test {
namespace {

// One stop rule and the pump at which it must first take effect. The set_up function gets the
// fresh pump and its input queue before any pump has run.
struct stop_case {
    const char* name;
    std::function<void(scripted_pump&, input_queue&)> set_up;
    // 0 means that the stop is asked for before the first pump.
    int first_stopped_pump; // -1: never within the pumps tried
};

// GoogleTest finds this by argument-dependent lookup and shows the name when a case fails, instead
// of the raw bytes of the struct.
void PrintTo(const stop_case& c, std::ostream* os) {
    *os << c.name;
}

class scripted_pump_stops : public ::testing::TestWithParam<stop_case> {};

// Asks before the first pump and after each of up to ten, and keeps the first number that answers
// yes. A rule that fires early fails just as one that fires late.
TEST_P(scripted_pump_stops, from_the_pump_its_rule_names) {
    input_queue input;
    scripted_pump pump({.input = &input});
    // In this mode pump() hands over a scripted key only when the queue is empty, so the loop
    // takes one after each pump to let the script go on.
    pump.feed = scripted_pump::feed_mode::when_idle;
    GetParam().set_up(pump, input);
    int stopped_at = pump.stop_requested() ? 0 : -1;
    for (int n = 1; n <= 10 && stopped_at < 0; ++n) {
        pump.pump();
        input.keys.pop(); // the program takes what was typed
        if (pump.stop_requested()) stopped_at = n;
    }
    EXPECT_EQ(stopped_at, GetParam().first_stopped_pump);
}

const stop_case stop_cases[] = {
    {"no rule: never", [](scripted_pump&, input_queue&) {}, -1},
    {"requested", [](scripted_pump& p, input_queue&) { p.request_stop(); }, 0},
    {"after 3 pumps", [](scripted_pump& p, input_queue&) { p.stop_after_pumps = 3; }, 3},
    {"after 0 pumps", [](scripted_pump& p, input_queue&) { p.stop_after_pumps = 0; }, 0},
    {"action of the 4th pump",
     [](scripted_pump& p, input_queue&) { p.actions[4] = [&p] { p.stop = true; }; }, 4},
    {"condition",
     [](scripted_pump& p, input_queue&) { p.stop_when = [&p] { return p.pumps >= 5; }; }, 5},
    {"two keys spent and taken",
     [](scripted_pump& p, input_queue&) {
         // Pump 1 gives 'a' and pump 2 gives 'b'. The loop takes each before it asks, so the
         // script is spent and the queue empty at 2.
         p.stop_when_spent = true;
         p.type("ab");
     },
     2},
    {"a stop step after a key",
     [](scripted_pump& p, input_queue&) {
         // The key uses up pump 1, and the stop step waits for pump 2 instead of running together
         // with it.
         p.add(pc_key::character('a'));
         p.add(stop_step{});
     },
     2},
};
INSTANTIATE_TEST_SUITE_P(cases, scripted_pump_stops, ::testing::ValuesIn(stop_cases));

// The script counts as spent only when the program has taken the last key, not when the pump has
// handed it over; stopping sooner would end a test before its last key had any effect.
TEST(scripted_pump, a_stop_when_spent_waits_for_the_last_key_to_be_taken) {
    input_queue input;
    scripted_pump pump({.input = &input});
    pump.feed = scripted_pump::feed_mode::when_idle;
    pump.stop_when_spent = true;
    pump.type("ab");
    pump.pump();
    // The second pump finds 'a' still in the queue and adds nothing.
    pump.pump();
    EXPECT_EQ(input.keys.pop()->value(), 'a');
    EXPECT_TRUE(input.keys.empty()) << "the next key waits until this one is taken";
    EXPECT_FALSE(pump.stop_requested());
    pump.pump();
    EXPECT_FALSE(pump.stop_requested()) << "'b' is still waiting";
    EXPECT_EQ(input.keys.pop()->value(), 'b');
    EXPECT_TRUE(pump.stop_requested());
}

// Follows one script through five rests of 250 ms: the pause takes 250, 250 and 100, the key takes
// none, and the last rest takes the snapshot and then passes in full, which makes 850 ms on the
// clock.
TEST(scripted_pump, on_rests_a_pause_takes_its_time_and_then_the_key_comes) {
    manual_clock clock;
    input_queue input;
    text_screen screen;
    console con{screen};
    scripted_pump pump({.clock = &clock, .input = &input, .screen = &screen, .cursor = &con});
    pump.add({pause_step{600}, pc_key::character('x'), snapshot_step{"after x"}});
    const std::uint64_t start = clock.now_ms();
    pump.rest(250);
    pump.rest(250);
    EXPECT_TRUE(input.keys.empty());
    pump.rest(250); // the pause's last 100 ms
    EXPECT_EQ(clock.now_ms() - start, 600u);
    EXPECT_TRUE(input.keys.empty()) << "no key while the pause runs";
    pump.rest(250);
    EXPECT_EQ(clock.now_ms() - start, 600u) << "handing over a key takes no time";
    ASSERT_FALSE(input.keys.empty());
    EXPECT_EQ(input.keys.pop()->value(), 'x');
    // Drawn between two rests, so the snapshot must be taken when its step is reached, not when
    // the script is added.
    screen.set(0, 0, cell{'X', 0x07}); // what the program drew for the key
    con.gotoxy(4, 3);
    pump.rest(250);
    ASSERT_EQ(pump.snapshots.count("after x"), 1u);
    EXPECT_EQ(pump.snapshots.at("after x").at(0, 0).ch, 'X');
    // The noted cursor counts from 0, so gotoxy(4, 3) becomes column 3, row 2.
    EXPECT_EQ(pump.cursors.at("after x"), std::make_pair(3, 2));
    EXPECT_EQ(pump.rests, 5);
    // This adds up the time asked for, 1250 ms, and not the 850 ms that really passed.
    EXPECT_EQ(pump.rested_ms, 5u * 250u);
    EXPECT_EQ(clock.now_ms() - start, 850u) << "a rest with nothing left to play takes its time";

    scripted_pump timed({.clock = &clock, .input = &input});
    // Without this flag the rest that hands over 'y' would leave the clock where it is.
    timed.steps_take_time = true;
    timed.type("y");
    const std::uint64_t before = clock.now_ms();
    timed.rest(250);
    EXPECT_EQ(clock.now_ms() - before, 250u) << "with steps_take_time the key's rest passes too";
}

// Dry time starts after the rest that hands over the key. Three rests make 750 ms, below the limit
// of 1000, and the fourth reaches it.
TEST(scripted_pump, the_dry_limit_stops_after_that_long_with_nothing_to_play) {
    manual_clock clock;
    input_queue input;
    scripted_pump pump({.clock = &clock, .input = &input});
    pump.dry_limit_ms = 1000;
    pump.type("k");
    pump.rest(250); // hands over the key: not dry yet
    for (int i = 0; i < 3; ++i)
        pump.rest(250);
    EXPECT_FALSE(pump.stop_requested());
    pump.rest(250);
    EXPECT_TRUE(pump.stop_requested());
    EXPECT_TRUE(pump.ran_dry());

    // This pump has no clock, so the limit of 0 must work without one.
    scripted_pump at_once({.input = &input});
    at_once.dry_limit_ms = 0;
    at_once.rest(5);
    EXPECT_TRUE(at_once.stop_requested()) << "limit 0: the first rest with nothing to play";
}

// Four rests see two different screens: the first rest notes the blank one, the third the one with
// the Q, and the others add nothing because the screen is unchanged.
TEST(scripted_pump, rests_note_each_screen_that_differs_from_the_last) {
    text_screen screen;
    scripted_pump pump({.screen = &screen});
    pump.rest(1);
    pump.rest(1);
    screen.set(2, 1, cell{'Q', 0x07});
    pump.rest(1);
    pump.rest(1);
    ASSERT_EQ(pump.shown.size(), 2u);
    EXPECT_EQ(pump.shown[0].size(), static_cast<std::size_t>(screen.height()));
    // Rows and columns count from 0 here, and blanks after the last character are dropped, so the
    // Q in column 2 reads as two blanks and the letter.
    EXPECT_EQ(pump.shown[1][1], "  Q");
    EXPECT_TRUE(pump.showed("  Q"));
    EXPECT_FALSE(pump.showed("R"));
}

// Actions are keyed by the pump's number, counted from 1. The counter has already moved on when
// the action runs, so the action planned for pump 2 reads 2.
TEST(scripted_pump, each_pump_moves_the_clock_and_runs_its_planned_action) {
    manual_clock clock;
    scripted_pump pump({.clock = &clock});
    pump.ms_per_pump = 1000;
    std::vector<int> ran;
    pump.actions[2] = [&] { ran.push_back(pump.pumps); };
    bool hooked = false;
    pump.on_pump = [&] { hooked = true; };
    const std::uint64_t start = clock.now_ms();
    for (int i = 0; i < 3; ++i)
        pump.pump();
    EXPECT_EQ(clock.now_ms() - start, 3000u);
    EXPECT_EQ(ran, std::vector<int>{2});
    EXPECT_TRUE(hooked);
}

// There is no input queue here: deliver alone receives both the key and the click, in the script's
// order.
TEST(scripted_pump, keys_and_clicks_go_where_deliver_sends_them) {
    std::vector<user_input> sent;
    scripted_pump pump;
    pump.deliver = [&](const user_input& e) { sent.push_back(e); };
    mouse_report click;
    click.left_presses = 1;
    pump.add(std::vector<user_input>{pc_key::character('a'), click});
    pump.rest(10);
    pump.rest(10);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(std::get<pc_key>(sent[0]).value(), 'a');
    EXPECT_EQ(std::get<mouse_report>(sent[1]), click);
}

} // namespace
} // namespace mk::test
