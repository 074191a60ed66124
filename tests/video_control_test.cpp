// The video-control requests as the Dragon sees them: exact reply bytes, and
// the text-screen controls reaching the terminal.
#include <gtest/gtest.h>

#include <vector>

#include "config/config_info.hpp"
#include "core/message_io.hpp"
#include "core/message_stream.hpp"
#include "core/request_dispatch.hpp"
#include "display/terminal_output.hpp"
#include "display/video_control.hpp"
#include "graphics_rig.hpp"
#include "keyboard/keyboard_buffer.hpp"
#include "link/memory_link.hpp"
#include "platform/event_pump.hpp"
#include "platform/screen/console.hpp"

namespace mk {
namespace {

using bytes = std::vector<std::uint8_t>;

struct video_fixture {
    memory_link link;
    message_io io{link};
    text_screen screen;
    console con{screen};
    display_state display{con};
    graphics_library graphics{display, test::console_glyphs()};
    bios_teletype teletype{display, test::console_glyphs()};
    config_info_type config;
    graphics_screen gscreen{graphics, teletype};
    terminal_output terminal{con, terminal_settings::of(config), terminal_parts{&gscreen}};
    keyboard_buffer keys;
    video_control video{io, terminal, gscreen, keys};

    video_fixture() { config.load_defaults(); }
    bytes request(std::uint8_t command, const bytes& params = bytes(8, 0)) {
        link.output().clear();
        video.handle(command, packet_view(params));
        return link.output();
    }
};

// The same service behind the stream reader, so packets share its buffer
// as they do in the program.
struct video_stream_fixture : video_fixture {
    request_dispatch dispatch{{nullptr, nullptr, &video, nullptr}};
    null_event_pump pump;
    message_stream stream{link, terminal, dispatch, pump};

    bytes send(const bytes& stream_bytes) {
        link.output().clear();
        link.feed(stream_bytes);
        stream.process_message();
        return link.output();
    }
};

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
        video_fixture f;
        EXPECT_EQ(f.request(r.command), r.reply) << int(r.command);
    }
}

TEST(video_control, keyboard_buffer_is_handed_over_once) {
    video_fixture f;
    for (int b : {'d', 'i', 'r', '\r'})
        f.keys.append(static_cast<std::uint8_t>(b));
    EXPECT_EQ(f.request(51), (bytes{0xAA, 0xFF, 0xFF, 4, 'd', 'i', 'r', 13}));
    EXPECT_EQ(f.request(51), (bytes{0xAA, 0xFF, 0xFF, 0}));
}

TEST(video_control, text_screen_controls) {
    video_fixture f;
    f.request(22, {2});
    EXPECT_EQ(f.config.emulation, 2);
    EXPECT_EQ(f.con.info().winbottom, 24);
    f.request(29, {0x0E, 0x01}); // yellow on blue
    EXPECT_EQ(f.config.fore_colour, 14);
    EXPECT_EQ(f.config.back_colour, 1);
    EXPECT_EQ(f.con.attribute(), 0x1E);
    f.request(30, {0});
    EXPECT_EQ(f.screen.width(), 40);
    EXPECT_EQ(f.terminal.max_x(), 40);
    f.request(30, {2});
    EXPECT_EQ(f.screen.height(), 50);
    EXPECT_EQ(f.terminal.max_x(), 80);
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
        video_stream_fixture f;
        EXPECT_EQ(f.send(filler), bytes{}) << c.what;
        bytes in = {0xAA, 0xFF, 0xFF};
        in.insert(in.end(), c.packet.begin(), c.packet.end());
        in.push_back('z'); // the stream stays in step: this is text
        EXPECT_EQ(f.send(in), c.reply) << c.what;
        EXPECT_EQ(f.config.emulation, 0) << c.what;
        EXPECT_EQ(f.config.fore_colour, 15) << c.what;
        EXPECT_EQ(f.config.back_colour, 0) << c.what;
        EXPECT_EQ(f.screen.height(), 25) << c.what;
        EXPECT_EQ(f.screen.at(0, 0).ch, 'z') << c.what;
    }
}

} // namespace
} // namespace mk
