// The --trace log: a line per packet with its decoded fields, a line per
// reply, text runs summarised.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/message_stream.hpp"
#include "core/request_dispatch.hpp"
#include "core/trace_log.hpp"
#include "link/memory_link.hpp"
#include "platform/event_pump.hpp"

namespace mk {
namespace {

struct null_text : text_sink {
    void output_text(std::uint8_t) override {}
};

// Answers every request with the header and a status byte 0.
struct status_handler : request_handler {
    link_port* link = nullptr;
    void handle(std::uint8_t, packet_view) override {
        for (std::uint8_t b : {0xAA, 0xFF, 0xFF, 0x00})
            link->WRITE_DATA(b);
    }
};

// A stream reader tracing to a string, with a disk handler that answers 0.
struct traced_stream {
    std::ostringstream out;
    trace_log trace{out};
    memory_link raw;
    tracing_link link{raw, trace};
    status_handler disk;
    request_dispatch dispatch{{&disk, nullptr, nullptr, nullptr}};
    null_text text;
    null_event_pump pump;
    message_stream stream{link, text, dispatch, pump, &trace};
    traced_stream() { disk.link = &link; }
};

TEST(trace_log, packets_replies_and_text_runs) {
    traced_stream t;
    auto& [out, trace, raw, link, disk, dispatch, text, pump, stream] = t;

    std::string in(100, 'x');
    in += "\xAA\xFF\xFF";
    raw.feed(in);
    raw.feed({24, 5, 1, 0, 0, 1, 0});
    raw.feed(std::string(256, 'd'));
    raw.feed({0xAA, 0xFF, 0xFF, 21, 3, 'l', 's', 0});
    stream.process_message();

    const std::string log = out.str();
    EXPECT_NE(log.find("text   100 bytes: \"xxxx"), std::string::npos) << log;
    EXPECT_NE(log.find("write sector"), std::string::npos) << log;
    EXPECT_NE(log.find("drive 1 lsn 256"), std::string::npos) << log;
    EXPECT_NE(log.find("reply  24 4 bytes: AA FF FF 00"), std::string::npos) << log;
    EXPECT_NE(log.find("run command line"), std::string::npos) << log;
    EXPECT_NE(log.find("\"ls\""), std::string::npos) << log;
    EXPECT_NE(log.find("reply  21 none"), std::string::npos) << log;
}

TEST(trace_log, names_cover_every_code) {
    for (int c = 0; c < 256; ++c)
        EXPECT_NE(std::string(trace_log::request_name(static_cast<std::uint8_t>(c))), "") << c;
    EXPECT_STREQ(trace_log::request_name(23), "read sector");
    EXPECT_STREQ(trace_log::request_name(33), "read date and time");
    EXPECT_STREQ(trace_log::request_name(40), "no service");
    EXPECT_STREQ(trace_log::request_name(51), "read keyboard buffer");
}

// Each field is shown by its layout's name: numbers in decimal (fcb and
// the other signed bytes signed), acc_mode in hex, names and command lines
// quoted up to their terminator.
TEST(trace_log, decodes_requests_by_their_layouts) {
    struct decode_case {
        std::uint8_t command;
        std::vector<std::uint8_t> params;
        std::string expected;
    };
    const std::vector<decode_case> cases = {
        {9, {0x81, 'C', ':', '\\', '\r', 'x'}, "acc_mode 0x81 name \"C:\\\""},
        {8, {0x02, 'A', 'B'}, "acc_mode 0x02 name \"AB\""},
        {10, {'\r'}, "name \"\""},
        {14, {0xFF, 0x10, 0x00}, "fcb -1 block_size 4096"},
        {16, {3, 0, 1, 0, 0}, "fcb 3 file_posn 65536"},
        {26, {3, 0, 0, 0, 9}, "fcb 3 file_size 9"},
        {28, {1, 0, 2}, "fcb 1 entry_no 2"},
        {32, {1, 6, 8, 0, 1}, "port_id 1 baud_id 6 data_bits 8 parity_id 0 stop_bits 1"},
        {19, {}, ""},
        {23, {1, 0, 0, 1, 0}, "drive 1 lsn 256"},
        {21, {'l', 's', 0, 'x'}, "command_string \"ls\""},
        {21, {}, "command_string \"\""},
        {0, {0xFF}, "mode_id -1"},
        {6, {0, 10, 0, 128, 0, 96, 14}, "radius 10 x 128 y 96 colour 14"},
        {29, {0x0E, 0x01}, "foreground 14 background 1"},
        {22, {2}, "emulation 2"},
        {33, {}, ""},
        {33, {9, 9}, "params 09 09"},
        {48, {1}, "params 01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trace_log::decode_fields(c.command, packet_view(c.params)), c.expected)
            << "request " << int(c.command);
}

// A packet short of its request's fields shows the bytes that came, not
// fields made up for the ones that did not.
TEST(trace_log, short_packets_show_their_bytes_undecoded) {
    struct short_case {
        std::uint8_t command;
        std::vector<std::uint8_t> params;
        std::string expected;
    };
    const std::vector<short_case> cases = {
        {23, {1, 0, 0, 1}, "params 01 00 00 01"},
        {1, {0, 5}, "params 00 05"},
        {5, {0, 1, 0, 2, 0, 3, 0, 4}, "params 00 01 00 02 00 03 00 04"},
        {29, {0x0E}, "params 0E"},
        {14, {3, 0x10}, "params 03 10"},
        {22, {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trace_log::decode_fields(c.command, packet_view(c.params)), c.expected)
            << "request " << int(c.command);
}

// The header line is out (and flushed) while the parameters are still
// awaited, so a Dragon that stops mid-packet shows where it stopped.
TEST(trace_log, header_line_comes_before_the_parameters) {
    traced_stream t;
    auto& [out, trace, raw, link, disk, dispatch, text, pump, stream] = t;

    raw.feed({'h', 'i', 0xAA, 0xFF, 0xFF, 23, 5, 0, 0}); // three parameter bytes missing
    stream.process_message();
    const std::string log = out.str();
    EXPECT_EQ(log, "text   2 bytes: \"hi\"\n"
                   "header  23 read sector            count   5  parameters awaited\n"
                   "link   disconnected: packet 23 (read sector) cut off and dropped, reading "
                   "plain text again\n");
}

// A link whose Dragon can hang up between packets, as a stream link's does.
class hanging_up_link final : public link_port {
  public:
    explicit hanging_up_link(memory_link& inner) : inner_(inner) {}
    void hang_up() { gone_ = true; }

    void SET_PORT_BASE(int, int, int) override {}
    int IN_PORT_STATUS() override { return gone_ ? 0 : inner_.IN_PORT_STATUS(); }
    std::uint8_t READ_DATA() override { return gone_ ? 0 : inner_.READ_DATA(); }
    void WRITE_DATA(std::uint8_t b) override { inner_.WRITE_DATA(b); }
    int OUT_PORT_STATUS() override { return 1; }
    void CLOSE_IO_PORT() override {}
    bool broken() const override { return gone_ || inner_.broken(); }
    void clear_break() override {
        gone_ = false;
        inner_.clear_break();
    }

  private:
    memory_link& inner_;
    bool gone_ = false;
};

// How a break is told: an ordinary disconnect between packets drops
// nothing; one inside a packet names what it dropped; text shows printable
// bytes, the backslash included, as themselves.
TEST(trace_log, breaks_say_what_they_cut_off) {
    struct break_case {
        const char* name;
        std::vector<std::uint8_t> sent;
        bool hang_up; // else the Dragon stops half-way through what it sent
        std::string expected;
    };
    const std::vector<break_case> cases = {
        {"between packets",
         {'C', ':', '\\', 0x0D},
         true,
         "text   4 bytes: \"C:\\\\x0D\"\nlink   disconnected\n"},
        {"after a served packet",
         {0xAA, 0xFF, 0xFF, 33, 0},
         true,
         "packet  33 read date and time     count   0\nreply  33 4 bytes: AA FF FF 00\n"
         "link   disconnected\n"},
        {"right after an escape",
         {0xAA, 0xFF, 0xFF},
         false,
         "link   disconnected: a packet cut off after its escape and dropped, reading plain "
         "text again\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        trace_log trace{out};
        memory_link raw;
        hanging_up_link link{raw};
        tracing_link traced{link, trace};
        status_handler clock;
        clock.link = &traced;
        request_dispatch dispatch{{nullptr, &clock, nullptr, nullptr}};
        null_text text;
        null_event_pump pump;
        message_stream stream{traced, text, dispatch, pump, &trace};
        raw.feed(c.sent);
        stream.process_message();
        if (c.hang_up) {
            link.hang_up();
            stream.message_event();
        }
        EXPECT_EQ(out.str(), c.expected) << c.name;
    }
}

} // namespace
} // namespace mk
