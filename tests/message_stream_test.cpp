// The stream reader and the dispatcher: which bytes are text, which start a
// packet, what each service receives, and that a cut-off packet is dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_stream.hpp"
#include "core/request_dispatch.hpp"
#include "link/memory_link.hpp"
#include "platform/event_pump.hpp"
#include "protocol_rig.hpp"

namespace mk {
namespace {

using bytes = std::vector<std::uint8_t>;

// Both ways of showing text add to the same list, so a test can compare the text without caring
// how it came; only runs tells the two apart.
struct text_recorder : text_sink {
    bytes shown;
    int runs = 0; // calls with a run of text
    void output_text(std::uint8_t b) override { shown.push_back(b); }
    void output_text_run(std::span<const std::uint8_t> run) override {
        ++runs;
        shown.insert(shown.end(), run.begin(), run.end());
    }
};

// Records every request and, for code 48, answers like the video service.
struct handler_recorder : request_handler {
    std::string name;
    // One list is shared by the four recorders of a fixture, so it also keeps the order of
    // requests between services.
    std::vector<std::string>* log;
    link_port* link;
    handler_recorder(std::string n, std::vector<std::string>* l, link_port* k)
        : name(std::move(n)), log(l), link(k) {}
    // Logs a request as name:code[parameters], so code 23 with 0, 0, 0, 1, 0 at hdisk becomes
    // "hdisk:23[0,0,0,1,0]" and a request without parameters ends in "[]". The bytes are turned
    // into text during the call, so the log needs nothing of the packet afterwards.
    void handle(std::uint8_t command, packet_view packet) override {
        std::string entry = name + ":" + std::to_string(command) + "[";
        bool first = true;
        for (std::uint8_t b : packet.from()) {
            entry += (first ? "" : ",") + std::to_string(b);
            first = false;
        }
        log->push_back(entry + "]");
        if (command == 48) {
            for (std::uint8_t b : {0xAA, 0xFF, 0xFF, 0x01, 0x01})
                link->WRITE_DATA(b);
        }
    }
};

// A Dragon that sends its stream in bursts (the protocol rig's link).
using test::burst_link;

// Members are built in the order they are declared and destroyed in reverse: the link and the log
// come before the recorders that point to them, and the stream, which uses nearly everything else,
// comes last. The pointers lead into this same object, so a copy would still use the first one's
// link and log.
template <class link_type> struct fixture_over {
    link_type link;
    text_recorder text;
    std::vector<std::string> log;
    handler_recorder hdisk{"hdisk", &log, &link}, misc{"misc", &log, &link},
        video{"video", &log, &link}, file{"file", &log, &link};
    // The place in this list decides which service a recorder stands for. Swap two of them and the
    // names in the log no longer match the owner of the code.
    request_dispatch dispatch{{&hdisk, &misc, &video, &file}};
    null_event_pump pump;
    message_stream stream{link, text, dispatch, pump};
};
using fixture = fixture_over<memory_link>;

struct stream_case {
    const char* what;
    bytes in;
    bytes shown;
    std::vector<std::string> requests;
    // What messg_state() gives once the input is used up: 0 in plain text, 1 with an AA held back,
    // 2 with AA FF held back.
    int state_after;
};

// Built on the first call and shared by the whole-stream test and the split test, so a case added
// here is run by both.
const std::vector<stream_case>& stream_cases() {
    // A packet is AA FF FF, a code, a count and that many parameters. In AA FF AA FF FF 33 0 the
    // second AA breaks the first escape, so AA FF is shown as text, and the same AA begins a new
    // escape that leads to code 33 with no parameters.
    static const std::vector<stream_case> cases = {
        {"lone AA is text", {0x41, 0xAA, 0x42}, {0x41, 0xAA, 0x42}, {}, 0},
        {"AA FF then text", {0xAA, 0xFF, 0x42}, {0xAA, 0xFF, 0x42}, {}, 0},
        {"AA AA FF FF packet", {0xAA, 0xAA, 0xFF, 0xFF, 48, 0}, {0xAA}, {"video:48[]"}, 0},
        {"AA FF AA FF FF packet",
         {0xAA, 0xFF, 0xAA, 0xFF, 0xFF, 33, 0},
         {0xAA, 0xFF},
         {"misc:33[]"},
         0},
        {"code FF after escape", {0xAA, 0xFF, 0xFF, 0xFF, 0}, {}, {"video:255[]"}, 0},
        {"burst ending in AA holds it", {0x41, 0xAA}, {0x41}, {}, 1},
        {"burst ending in AA FF holds both", {0xAA, 0xFF}, {}, {}, 2},
        {"AA FF AA stays in state 1", {0xAA, 0xFF, 0xAA}, {0xAA, 0xFF}, {}, 1},
        {"sector read parameters",
         {0xAA, 0xFF, 0xFF, 23, 5, 0, 0, 0, 1, 0},
         {},
         {"hdisk:23[0,0,0,1,0]"},
         0},
        {"no service for 40, next byte is text",
         {0xAA, 0xFF, 0xFF, 40, 3, 1, 2, 3, 0x41},
         {0x41},
         {},
         0},
        {"file codes reach the file service", {0xAA, 0xFF, 0xFF, 9, 1, 7}, {}, {"file:9[7]"}, 0},
        {"a shorter packet after a longer one brings only its own bytes",
         {0xAA, 0xFF, 0xFF, 23, 5, 1, 2, 3, 4, 5, 0xAA, 0xFF, 0xFF, 24, 2, 9, 8},
         {},
         {"hdisk:23[1,2,3,4,5]", "hdisk:24[9,8]"},
         0},
    };
    return cases;
}

TEST(message_stream, splits_text_from_packets) {
    for (const auto& c : stream_cases()) {
        // A new fixture for each case, because a case may end with bytes held back that would run
        // into the next one.
        fixture f;
        f.link.feed(c.in);
        f.stream.process_message();
        EXPECT_EQ(f.text.shown, c.shown) << c.what;
        EXPECT_EQ(f.log, c.requests) << c.what;
        EXPECT_EQ(f.stream.messg_state(), c.state_after) << c.what;
        // Held-back bytes have left the link too: they live on in the reader's state alone.
        EXPECT_EQ(f.link.pending_input(), 0u) << c.what;
    }
}

// What the reader made of a stream sent in bursts.
struct stream_outcome {
    bytes shown;
    std::vector<std::string> requests;
    bytes replies;
    int state = 0;
    std::size_t unread = 0;

    // One line for the failure message: the two outcomes compared print side by side.
    std::string text() const {
        std::string line = "shown";
        for (std::uint8_t b : shown)
            line += " " + std::to_string(b);
        line += " | requests";
        for (const std::string& r : requests)
            line += " " + r;
        line += " | replies";
        for (std::uint8_t b : replies)
            line += " " + std::to_string(b);
        return line + " | state " + std::to_string(state) + " | unread " + std::to_string(unread);
    }
};

// Queues all the bursts, then lets them arrive one by one with a pass of the reader after each.
// One fixture serves the whole stream, so an escape begun in one burst can be finished in the
// next.
stream_outcome outcome_of(const std::vector<bytes>& bursts, bool runs) {
    fixture_over<burst_link> f;
    f.link.offer_runs(runs);
    for (const bytes& burst : bursts)
        f.link.send_later(burst);
    while (f.link.deliver_next())
        f.stream.process_message();
    return {f.text.shown, f.log, f.link.output(), f.stream.messg_state(), f.link.pending_input()};
}

// Every case, whole, split in two at every offset and one byte per burst,
// read as runs (a stream link) and a byte at a time (a register link): the
// same outcome each way.
TEST(message_stream, any_split_into_bursts_gives_the_whole_stream_outcome) {
    for (const bool runs : {true, false}) {
        const char* how = runs ? " (runs)" : " (bytes)";
        for (const auto& c : stream_cases()) {
            const stream_outcome whole = outcome_of({c.in}, runs);
            // The whole stream is checked against the table first, since it is the measure for the
            // splits below; otherwise two equally wrong outcomes would pass.
            ASSERT_EQ(whole.shown, c.shown) << c.what << how;
            ASSERT_EQ(whole.requests, c.requests) << c.what << how;
            ASSERT_EQ(whole.state, c.state_after) << c.what << how;

            // Starts at 1 and stops before the size, so neither half is empty: a case of 7 bytes
            // gives 6 splits.
            for (std::size_t offset = 1; offset < c.in.size(); ++offset) {
                const bytes head(c.in.begin(), c.in.begin() + offset);
                const bytes tail(c.in.begin() + offset, c.in.end());
                EXPECT_EQ(outcome_of({head, tail}, runs).text(), whole.text())
                    << c.what << ", split at " << offset << how;
            }
            std::vector<bytes> one_byte_each;
            for (std::uint8_t b : c.in)
                one_byte_each.push_back({b});
            EXPECT_EQ(outcome_of(one_byte_each, runs).text(), whole.text())
                << c.what << ", one byte per burst" << how;
        }
    }
}

TEST(message_stream, plain_text_goes_out_a_run_at_a_time) {
    fixture f;
    const std::string text(1000, 't');
    // The hex escape ends at the second backslash. With a plain A in place of \x41 the compiler
    // would read AAA as one number. The size is 1000 + 2 + 1000 = 2002.
    f.link.feed(text + "\xAA\x41" + text);
    f.stream.process_message();
    EXPECT_EQ(f.text.shown.size(), 2002u);
    EXPECT_EQ(f.text.runs, 2) << "text, the held-back escape byte shown alone, text";
    // The same reader goes on with the link switched over: another 1000 bytes are shown, and the
    // count of runs stays where it was.
    f.link.offer_runs(false);
    f.link.feed(text);
    f.stream.process_message();
    EXPECT_EQ(f.text.runs, 2) << "a link without a buffer is read a byte at a time";
    EXPECT_EQ(f.text.shown.size(), 3002u);
}

TEST(message_stream, held_back_bytes_resolve_in_the_next_burst) {
    fixture f;
    f.link.feed({0xAA});
    f.stream.process_message();
    EXPECT_TRUE(f.text.shown.empty());
    // 0x41 is not the FF that would carry on the escape, so the AA comes out first and 0x41 after
    // it, in the order they were sent.
    f.link.feed({0x41});
    f.stream.process_message();
    EXPECT_EQ(f.text.shown, (bytes{0xAA, 0x41}));
}

TEST(message_stream, escape_split_across_bursts_still_starts_a_packet) {
    fixture f;
    f.link.feed({0xAA, 0xFF});
    f.stream.process_message();
    // The first byte completes the escape begun in the burst before; 48 is the code, 0 the count,
    // and x is text again.
    f.link.feed({0xFF, 48, 0, 'x'});
    f.stream.process_message();
    EXPECT_EQ(f.log, (std::vector<std::string>{"video:48[]"}));
    EXPECT_EQ(f.text.shown, (bytes{'x'}));
    EXPECT_EQ(f.link.output(), (bytes{0xAA, 0xFF, 0xFF, 0x01, 0x01}));
}

TEST(message_stream, full_parameter_counts_are_read_before_the_service_runs) {
    // No parameters, one, and the most that a count of one byte can give.
    for (int count : {0, 1, 255}) {
        fixture f;
        bytes in = {0xAA, 0xFF, 0xFF, 200, static_cast<std::uint8_t>(count)};
        for (int i = 0; i < count; ++i)
            in.push_back(static_cast<std::uint8_t>(i));
        // A marker after the packet: a count wrong by one would either swallow the z or show a
        // parameter as text. With 255 parameters the values run from 0 to 254, so 0xAA is among
        // them and must not be taken for an escape.
        in.push_back('z');
        f.link.feed(in);
        f.stream.process_message();
        ASSERT_EQ(f.log.size(), 1u) << count;
        EXPECT_EQ(f.text.shown, (bytes{'z'})) << count;
    }
}

TEST(message_stream, packet_cut_off_is_dropped_and_reader_restarts_in_text) {
    fixture f;
    f.link.feed({'a', 0xAA, 0xFF, 0xFF, 23, 5, 0, 0}); // two parameter bytes missing
    f.stream.process_message();
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(f.text.shown, (bytes{'a'}));
    // The next Dragon's stream starts afresh.
    f.link.feed({'b', 0xAA});
    // Were the reader still collecting parameters, the b and the AA would vanish into the old
    // packet. Instead b is shown and AA is held until the c settles that it is text.
    f.stream.process_message();
    f.link.feed({'c'});
    f.stream.process_message();
    EXPECT_EQ(f.text.shown, (bytes{'a', 'b', 0xAA, 'c'}));
    EXPECT_FALSE(f.link.broken());
}

TEST(message_stream, each_reply_is_flushed) {
    fixture f;
    // Both codes go to the video recorder, but it writes reply bytes for 48 only; at least two
    // flushes are expected all the same.
    f.link.feed({0xAA, 0xFF, 0xFF, 48, 0, 0xAA, 0xFF, 0xFF, 52, 0});
    f.stream.process_message();
    EXPECT_GE(f.link.flushes(), 2);
}

// A memory link whose breaks mean a new Dragon, or not, as a stream link's
// and a parallel cable's do.
class kind_of_link final : public link_port {
  public:
    // Keeps a reference, so the memory link has to outlive this object.
    kind_of_link(memory_link& inner, bool new_dragon) : inner_(inner), new_dragon_(new_dragon) {}
    void SET_PORT_BASE(int, int, int) override {}
    int IN_PORT_STATUS() override { return inner_.IN_PORT_STATUS(); }
    std::uint8_t READ_DATA() override { return inner_.READ_DATA(); }
    void WRITE_DATA(std::uint8_t b) override { inner_.WRITE_DATA(b); }
    int OUT_PORT_STATUS() override { return 1; }
    void CLOSE_IO_PORT() override {}
    // The break belongs to the inner link: it is seen and cleared through here, while only
    // disconnect_is_new_dragon() is answered by this class's own setting.
    bool broken() const override { return inner_.broken(); }
    void clear_break() override { inner_.clear_break(); }
    bool disconnect_is_new_dragon() const override { return new_dragon_; }

  private:
    memory_link& inner_;
    bool new_dragon_;
};

// The new-Dragon action runs once per break, only where a break means a new
// Dragon, and not when the break is the program stopping.
TEST(message_stream, a_break_on_a_stream_link_starts_a_new_dragon) {
    struct break_case {
        const char* name;
        bool new_dragon;
        bool stopping;
        int expected_runs;
    };
    const break_case cases[] = {
        {"stream link", true, false, 1},
        {"parallel cable", false, false, 0},
        {"stopping", true, true, 0},
    };
    for (const auto& c : cases) {
        memory_link raw;
        kind_of_link link(raw, c.new_dragon);
        text_recorder text;
        request_dispatch dispatch{{}};
        null_event_pump pump;
        // The stop is asked for before the reader meets the break, as that is what makes the break
        // count as the program's own ending.
        if (c.stopping) pump.request_stop();
        struct counting_listener final : new_dragon_listener {
            int runs = 0;
            void new_dragon() override { ++runs; }
        } listener;
        const int& runs = listener.runs;
        message_stream stream{link, text, dispatch, pump, nullptr, &listener};
        raw.feed({'a', 0xAA, 0xFF, 0xFF, 23}); // cut off after its code
        stream.process_message();
        // A second pass with nothing new to read: if the same break were acted on again here, the
        // stream link would count 2.
        stream.message_event();
        EXPECT_EQ(runs, c.expected_runs) << c.name;
        // The text before the packet is kept in all three cases, and none of the packet's own
        // bytes are shown.
        EXPECT_EQ(text.shown, (bytes{'a'})) << c.name;
    }
}

TEST(request_dispatch, owner_table) {
    struct row {
        int from, to;
        request_owner owner;
    };
    // Both ends of a row belong to it, and the rows join up from 0 to 255, so every code a byte
    // can hold is tested once.
    const row rows[] = {
        {0, 7, request_owner::video},    {8, 20, request_owner::file},
        {21, 21, request_owner::misc},   {22, 22, request_owner::video},
        {23, 24, request_owner::hdisk},  {25, 28, request_owner::file},
        {29, 30, request_owner::video},  {31, 32, request_owner::file},
        {33, 33, request_owner::misc},   {34, 47, request_owner::none},
        {48, 255, request_owner::video},
    };
    for (const auto& r : rows)
        for (int c = r.from; c <= r.to; ++c)
            EXPECT_EQ(request_dispatch::owner_of(static_cast<std::uint8_t>(c)), r.owner) << c;
}

TEST(request_dispatch, missing_service_drops_the_packet) {
    memory_link link;
    text_recorder text;
    // An empty list leaves all four services unset.
    request_dispatch dispatch{{}};
    null_event_pump pump;
    message_stream stream{link, text, dispatch, pump};
    // Code 9 belongs to the file service. Its two parameters must still be read off the link, or 1
    // and 2 would be shown ahead of the k.
    link.feed({0xAA, 0xFF, 0xFF, 9, 2, 1, 2, 'k'});
    stream.process_message();
    EXPECT_EQ(text.shown, (bytes{'k'}));
    EXPECT_TRUE(link.output().empty());
}

} // namespace
} // namespace mk
