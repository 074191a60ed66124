// The video-control requests as the Dragon sees them: exact reply bytes, and
// the text-screen controls reaching the terminal.
#include <gtest/gtest.h>

#include <vector>

#include "protocol_rig.hpp"

namespace mk {
namespace {

using test::bytes;
using test::packet;
using test::protocol_rig;
using test::raw_packet;
using test::operator+;

// A request with its fields all zero (as many as the layout has), through
// the stream reader; the reply.
bytes zero_fields_request(protocol_rig& rig, std::uint8_t command) {
    test::field_values zeros;
    for (const request_field& f : request_info_of(command).fields)
        zeros.emplace_back(f.name, 0);
    return rig.send(packet(command, zeros));
}

TEST(video_control, replies) {
    struct row {
        std::uint8_t command;
        bytes reply;
    };
    const row rows[] = {
        {48, {0xAA, 0xFF, 0xFF, 0x01, 0x01}},
        {52, {0xAA, 0xFF, 0xFF, 0x01, 0x01}},
        {7, {0xAA, 0xFF, 0xFF, 0x01, 0x00}},
        {51, {0xAA, 0xFF, 0xFF, 0x00}},
        {49, {}},
        {50, {}},
        {53, {}},
        {200, {}},
        {255, {}},
        {0, {}},
        {1, {}},
        {2, {}},
        {3, {}},
        {4, {}},
        {5, {}},
        {6, {}},
    };
    for (const auto& r : rows) {
        protocol_rig rig;
        EXPECT_EQ(zero_fields_request(rig, r.command), r.reply) << int(r.command);
        test::expect_same_in_any_bursts("request " + std::to_string(r.command),
                                        packet(r.command, {}) + test::text_bytes("z"));
    }
}

TEST(video_control, keyboard_buffer_is_handed_over_once) {
    protocol_rig rig;
    for (int b : {'d', 'i', 'r', '\r'})
        rig.keys.append(static_cast<std::uint8_t>(b));
    EXPECT_EQ(rig.send(packet(51)), (bytes{0xAA, 0xFF, 0xFF, 4, 'd', 'i', 'r', 13}));
    EXPECT_EQ(rig.send(packet(51)), (bytes{0xAA, 0xFF, 0xFF, 0}));
    // The same in any bursts: the keys go out once, in one reply.
    test::expect_same_in_any_bursts("keyboard buffer", packet(51) + packet(51),
                                    [](protocol_rig& r) {
                                        for (int b : {'l', 's', '\r'})
                                            r.keys.append(static_cast<std::uint8_t>(b));
                                    });
}

TEST(video_control, text_screen_controls) {
    protocol_rig rig;
    EXPECT_EQ(rig.send(packet(22, {{"emulation", 2}})), bytes{});
    EXPECT_EQ(rig.config.emulation, 2);
    EXPECT_EQ(rig.con.info().winbottom, 24);
    rig.send(packet(29, {{"foreground", 0x0E}, {"background", 0x01}})); // yellow on blue
    EXPECT_EQ(rig.config.fore_colour, 14);
    EXPECT_EQ(rig.config.back_colour, 1);
    EXPECT_EQ(rig.con.attribute(), 0x1E);
    rig.send(packet(30, {{"mode_id", 0}}));
    EXPECT_EQ(rig.screen.width(), 40);
    EXPECT_EQ(rig.terminal.max_x(), 40);
    rig.send(packet(30, {{"mode_id", 2}}));
    EXPECT_EQ(rig.screen.height(), 50);
    EXPECT_EQ(rig.terminal.max_x(), 80);
    // The controls and the text after them come out the same in any bursts.
    test::expect_same_in_any_bursts(
        "text screen controls",
        packet(22, {{"emulation", 2}}) + packet(29, {{"foreground", 14}, {"background", 1}}) +
            packet(30, {{"mode_id", 2}}) + test::text_bytes("ok"),
        {}, [](protocol_rig& r) {
            return std::to_string(r.config.emulation) + " " + std::to_string(r.con.attribute()) +
                   " " + std::to_string(r.screen.height()) + " " +
                   std::string(1, r.screen.at(0, 0).ch);
        });
}

// A packet short of its fields, sent after a longer one left bytes in the
// reader's buffer that would change the screen if they were taken for the
// missing fields: a request without a reply does nothing, read pixel still
// answers.
TEST(video_control, short_packets_do_nothing_but_still_get_their_reply) {
    // Code 40 has no service: its parameters only fill the buffer. As fields
    // they would say emulation 2, colours 2 on 4, text mode 2 (80x50).
    const bytes filler = {0xAA, 0xFF, 0xFF, 40, 8, 2, 4, 2, 4, 2, 4, 2, 4};
    struct short_case {
        const char* what;
        bytes packet; // code, count, parameters
        bytes reply;
    };
    const short_case cases[] = {
        {"emulation without its code", {22, 0}, {}},
        {"colours with the foreground only", {29, 1, 2}, {}},
        {"text mode without its mode", {30, 0}, {}},
        {"mode change without its mode", {0, 0}, {}},
        {"line with half its fields", {5, 4, 2, 4, 2, 4}, {}},
        {"read pixel without y still answers", {7, 2, 2, 4}, {0xAA, 0xFF, 0xFF, 0x01, 0x00}},
        {"read pixel without fields still answers", {7, 0}, {0xAA, 0xFF, 0xFF, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        protocol_rig rig;
        EXPECT_EQ(rig.send(filler), bytes{}) << c.what;
        bytes in = {0xAA, 0xFF, 0xFF};
        in.insert(in.end(), c.packet.begin(), c.packet.end());
        in.push_back('z'); // the stream stays in step: this is text
        EXPECT_EQ(rig.send(in), c.reply) << c.what;
        EXPECT_EQ(rig.config.emulation, 0) << c.what;
        EXPECT_EQ(rig.config.fore_colour, 15) << c.what;
        EXPECT_EQ(rig.config.back_colour, 0) << c.what;
        EXPECT_EQ(rig.screen.height(), 25) << c.what;
        EXPECT_EQ(rig.screen.at(0, 0).ch, 'z') << c.what;
    }
}

} // namespace
} // namespace mk
