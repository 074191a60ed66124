// The video-control requests as the Dragon sees them: exact reply bytes, and
// the text-screen controls reaching the terminal.
#include <gtest/gtest.h>

#include <vector>

#include "config/config_info.hpp"
#include "core/message_io.hpp"
#include "display/terminal_output.hpp"
#include "display/video_control.hpp"
#include "keyboard/keyboard_buffer.hpp"
#include "link/memory_link.hpp"
#include "platform/screen/console.hpp"

namespace mk {
namespace {

using bytes = std::vector<std::uint8_t>;

struct video_fixture {
    memory_link link;
    message_io io{link};
    text_screen screen;
    console con{screen};
    config_info_type config;
    terminal_output terminal{con, terminal_settings::of(config)};
    keyboard_buffer keys;
    video_control video{io, terminal, keys};

    video_fixture() { config.load_defaults(); }
    bytes request(std::uint8_t command, bytes params = bytes(8, 0)) {
        link.output().clear();
        params.resize(256);
        video.handle(command, params.data(), 0);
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

} // namespace
} // namespace mk
