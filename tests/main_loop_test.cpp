// The order of one pass of the main loop, and what counts as activity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/main_loop.hpp"
#include "core/message_stream.hpp"
#include "core/request_dispatch.hpp"
#include "link/memory_link.hpp"
#include "platform/event_pump.hpp"
#include "platform/idle_waiter.hpp"

namespace mk {
namespace {

// Writes each byte the stream puts out into the fixture's log as "text " and the character, so
// output falls into one ordered list with the keys, mouse polls and duties. The list is borrowed
// and must outlive the sink.
struct log_sink : text_sink {
    std::vector<std::string>* log;
    explicit log_sink(std::vector<std::string>* l) : log(l) {}
    void output_text(std::uint8_t b) override { log->push_back(std::string("text ") + char(b)); }
};

// Counts the calls instead of sleeping, so a test can tell whether a pass rested without spending
// real time.
struct counting_idle : idle_waiter {
    int waits = 0, activities = 0;
    void activity() override { ++activities; }
    void wait_idle(int) override { ++waits; }
    void wake_by(std::uint64_t) override {}
};

// Members are built in declaration order: text takes the address of log, and stream is given link,
// text, dispatch and pump, so those have to stay above it.
struct loop_fixture {
    std::vector<std::string> log;
    memory_link link;
    log_sink text{&log};
    request_dispatch dispatch{{}};
    null_event_pump pump;
    counting_idle idle;
    message_stream stream{link, text, dispatch, pump};
    std::vector<int> pending_keys; // action codes the next keys yield
    bool mouse = false;

    // The callbacks capture this, so the fixture must stay where it is for as long as the loop
    // runs.
    main_loop make() {
        main_loop_parts parts;
        parts.keypress_detected = [this] { return !pending_keys.empty(); };
        parts.process_keypress = [this] {
            // front() is undefined on an empty vector, so this callback relies on
            // keypress_detected having returned true first.
            const int a = pending_keys.front();
            pending_keys.erase(pending_keys.begin());
            log.push_back("key " + std::to_string(a));
            return a;
        };
        parts.mouse_event = [this] {
            log.push_back("mouse?");
            return mouse;
        };
        parts.process_mouse_event = [this] { log.push_back("mouse"); };
        parts.update_utils = [this](int e) { log.push_back("utils " + std::to_string(e)); };
        parts.carry_out_action = [this](int a) { log.push_back("action " + std::to_string(a)); };
        return main_loop(stream, parts, pump, idle);
    }
};

TEST(main_loop, burst_first_then_one_key_then_mouse_then_duties) {
    loop_fixture f;
    f.link.feed("ab");
    f.pending_keys = {0, 0};
    auto loop = f.make();
    EXPECT_TRUE(loop.pass());
    // Both bytes share one "utils 1", the key has its own, and "utils 0" closes the pass.
    EXPECT_EQ(f.log, (std::vector<std::string>{"utils 1", "text a", "text b", "utils 1", "key 0",
                                               "mouse?", "utils 0"}));
    EXPECT_EQ(f.pending_keys.size(), 1u); // one key per pass
    EXPECT_EQ(f.idle.waits, 0);
}

TEST(main_loop, action_codes) {
    struct row {
        int code;
        std::vector<std::string> carried;
        bool quits;
    };
    // Codes 0, 4 and 7 carry nothing out and the loop goes on; 6 also carries nothing out but
    // makes pass() return false.
    const row rows[] = {{0, {}, false},           {1, {"action 1"}, false},
                        {2, {"action 2"}, false}, {3, {"action 3"}, false},
                        {4, {}, false},           {5, {"action 5"}, false},
                        {7, {}, false},           {6, {}, true}};
    for (const auto& r : rows) {
        loop_fixture f;
        f.pending_keys = {r.code};
        auto loop = f.make();
        EXPECT_EQ(loop.pass(), !r.quits) << r.code;
        std::vector<std::string> actions;
        for (const auto& e : f.log)
            if (e.rfind("action", 0) == 0) actions.push_back(e);
        EXPECT_EQ(actions, r.carried) << r.code;
    }
}

TEST(main_loop, quit_pass_still_polls_mouse_and_runs_duties) {
    loop_fixture f;
    f.pending_keys = {6};
    auto loop = f.make();
    EXPECT_FALSE(loop.pass());
    // Stops the test here on a short log, since size() - 2 would wrap round to a huge index.
    ASSERT_GE(f.log.size(), 2u);
    EXPECT_EQ(f.log[f.log.size() - 2], "mouse?");
    EXPECT_EQ(f.log.back(), "utils 0");
}

TEST(main_loop, mouse_alone_is_not_activity_for_the_saver) {
    loop_fixture f;
    f.mouse = true;
    auto loop = f.make();
    loop.pass();
    // No "utils 1" appears, unlike the passes with text or a key.
    EXPECT_EQ(f.log, (std::vector<std::string>{"mouse?", "mouse", "utils 0"}));
}

TEST(main_loop, idle_pass_rests_and_a_stop_ends_the_loop) {
    loop_fixture f;
    auto loop = f.make();
    EXPECT_TRUE(loop.pass());
    EXPECT_EQ(f.idle.waits, 1);
    f.pump.request_stop();
    EXPECT_FALSE(loop.pass());
}

} // namespace
} // namespace mk
