// A Dragon that goes away while its graphics screen is shown: how the PC
// tells that it has gone (nobody attached, or a silent link), and a stream
// link's disconnect giving the text screen back at once, as it was before
// the mode switch.
#include <gtest/gtest.h>

#include <string>

#include "core/dragon_presence.hpp"
#include "core/message_stream.hpp"
#include "fakes/fake_clock.hpp"
#include "graphics_rig.hpp"
#include "link/memory_link.hpp"
#include "screen_rows.hpp"

namespace mk {
namespace {

using test::bytes;
using test::graphics_rig;
using test::mode;

// A memory link whose Dragon can hang up: once it has, and its bytes are
// read, the next look at the link finds it gone, as a stream link finds a
// socket closed, and nobody is attached until a new Dragon comes. Inner is
// a memory link or the protocol rig's burst link.
template <class Inner> class hanging_up_link final : public link_port {
  public:
    hanging_up_link(Inner& inner, bool new_dragon) : inner_(inner), new_dragon_(new_dragon) {}
    void hang_up() { hung_up_ = true; }
    void attach_again() { hung_up_ = false; }

    void SET_PORT_BASE(int, int, int) override {}
    int IN_PORT_STATUS() override {
        if (hung_up_ && inner_.pending_input() == 0) {
            if (!gone_seen_) broken_ = gone_seen_ = true;
            return 0;
        }
        return broken_ ? 0 : inner_.IN_PORT_STATUS();
    }
    std::uint8_t READ_DATA() override { return inner_.READ_DATA(); }
    void WRITE_DATA(std::uint8_t b) override { inner_.WRITE_DATA(b); }
    int OUT_PORT_STATUS() override { return 1; }
    void CLOSE_IO_PORT() override {}
    bool broken() const override { return broken_ || inner_.broken(); }
    void clear_break() override {
        broken_ = false;
        inner_.clear_break();
    }
    bool connected() const override { return !hung_up_; }
    bool disconnect_is_new_dragon() const override { return new_dragon_; }

  private:
    Inner& inner_;
    bool new_dragon_;
    bool hung_up_ = false;
    bool gone_seen_ = false;
    bool broken_ = false;
};

struct no_text final : text_sink {
    void output_text(std::uint8_t) override {}
};

TEST(dragon_presence, gone_when_nobody_is_attached_or_the_link_is_silent) {
    memory_link raw;
    hanging_up_link link(raw, true);
    no_text text;
    request_dispatch dispatch{{}};
    null_event_pump pump;
    message_stream stream{link, text, dispatch, pump};
    manual_clock clock;
    dragon_presence presence(stream, link, clock);

    EXPECT_FALSE(presence.gone()) << "just started";
    clock.advance(dragon_presence::silence_ms - 1);
    presence.watch();
    EXPECT_FALSE(presence.gone()) << "silent, but not for long";
    clock.advance(1);
    EXPECT_TRUE(presence.gone()) << "silent for silence_ms";

    // A byte heard counts at once, even before the pass's watch() has seen it.
    raw.feed("x");
    ASSERT_EQ(stream.message_event(), 1);
    stream.process_message();
    EXPECT_FALSE(presence.gone()) << "heard since the last look";
    // The silence is counted from the pass that heard it.
    presence.watch();
    clock.advance(dragon_presence::silence_ms - 1);
    presence.watch();
    EXPECT_FALSE(presence.gone()) << "heard a moment ago";
    clock.advance(1);
    presence.watch();
    EXPECT_TRUE(presence.gone()) << "silent again for silence_ms";

    raw.feed("y");
    stream.message_event();
    stream.process_message();
    presence.watch();
    EXPECT_FALSE(presence.gone());
    link.hang_up();
    EXPECT_TRUE(presence.gone()) << "nobody attached, however recently it spoke";
    link.attach_again();
    EXPECT_FALSE(presence.gone());
}

// The Dragon drew, wrote text over its picture and went away without mode 0.
// On a stream link the look that finds it gone lets it go at once, and with
// it its graphics screen: the text screen is back as it was before the mode
// switch. A parallel cable cannot tell, so its screen stays until the user
// takes it back (the local keys, once the link has been silent).
TEST(dragon_gone, a_stream_link_disconnect_gives_the_text_screen_back_at_once) {
    for (const bool stream_link : {true, false}) {
        const char* what = stream_link ? "stream link" : "parallel cable";
        graphics_rig rig;
        hanging_up_link link(rig.link, stream_link);
        // What the server lets go of for a new Dragon, counted.
        struct counting_reset final : new_dragon_listener {
            explicit counting_reset(graphics_screen& g) : graphics(g) {}
            graphics_screen& graphics;
            int count = 0;
            void new_dragon() override {
                ++count;
                graphics.return_to_text();
            }
        } reset{rig.gscreen};
        const int& new_dragons = reset.count;
        message_stream stream{link, rig.terminal, rig.assembly.dispatch, rig.pump, nullptr, &reset};
        auto feed = [&](const bytes& b) {
            rig.link.feed(b);
            while (stream.message_event() == 1)
                stream.process_message();
        };
        feed(bytes{'b', 'e', 'f', 'o', 'r', 'e'});
        feed(mode(20));
        feed(bytes{'o', 'v', 'e', 'r'});
        ASSERT_EQ(rig.display.shown(), shown_screen::graphics) << what;

        link.hang_up();
        EXPECT_EQ(stream.message_event(), 0) << what;
        EXPECT_EQ(new_dragons, stream_link ? 1 : 0) << what << ": let go in the same look";
        if (stream_link) {
            EXPECT_EQ(rig.display.shown(), shown_screen::text) << what;
            EXPECT_FALSE(rig.terminal.graphics_shown()) << what;
            EXPECT_EQ(test::row_text(rig.screen, 1), "before") << what << ": as it was";
        } else {
            EXPECT_EQ(rig.display.shown(), shown_screen::graphics) << what;
        }
        stream.message_event();
        EXPECT_EQ(new_dragons, stream_link ? 1 : 0) << what << ": once per disconnect";
    }
}

TEST(dragon_gone, return_to_text_changes_nothing_on_the_text_screen) {
    graphics_rig rig;
    rig.text("text");
    rig.gscreen.return_to_text();
    EXPECT_EQ(rig.display.shown(), shown_screen::text);
    EXPECT_EQ(test::row_text(rig.screen, 1), "text");
    rig.send(mode(21));
    rig.gscreen.return_to_text();
    EXPECT_EQ(rig.display.shown(), shown_screen::text);
    EXPECT_FALSE(rig.terminal.graphics_shown());
    EXPECT_EQ(rig.pixel(10, 10), 0) << "graphics is off: request 7 answers 0";
    EXPECT_EQ(test::row_text(rig.screen, 1), "text");
}

} // namespace
} // namespace mk
