// Dragons that vanish, run for real on both programs over a stream link and
// over the simulated parallel cable: a serial read whose Dragon hangs up
// ends, so the next Dragon is served; and on a stream link whoever connects
// next is a new Dragon, with every block free and the start directory,
// while the parallel cable (which cannot see a Dragon reset) keeps both.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>

#include <memory>

#include "dragon_sim/dragon_client.hpp"
#include "e2e_support.hpp"

namespace mk::e2e {
namespace {

constexpr auto start_timeout = 10s;
constexpr auto exit_timeout = 3s;

const link_case link_cases[] = {
    {"lpt_stream", MIKORDA_LPT_BIN, "tcp-listen:127.0.0.1:0", true},
    {"pio_stream", MIKORDA_PIO_BIN, "tcp-listen:127.0.0.1:0", true},
    {"lpt_cable", MIKORDA_LPT_BIN, "sim:tcp-listen:127.0.0.1:0", false},
    {"pio_cable", MIKORDA_PIO_BIN, "sim:tcp-listen:127.0.0.1:0", false},
};

// A pty pair standing in for a serial cable on which nothing ever arrives.
struct quiet_cable {
    int master = -1;
    int slave = -1;
    char slave_name[256] = {};
    quiet_cable() {
        if (::openpty(&master, &slave, slave_name, nullptr, nullptr) != 0) return;
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    }
    ~quiet_cable() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
};

class link_break_e2e : public traced_server_test {
  protected:
    void SetUp() override {
        traced_server_test::SetUp();
        fs::create_directories(home() / "SUB");
    }

    bool trace_shows(const std::string& text) const {
        return trace_text().find(text) != std::string::npos;
    }

    void stop() { stop_cleanly(server(), exit_timeout); }
};

// The Dragon asks for serial bytes that never come, then hangs up: the
// wait ends with it, and the next Dragon is answered at once.
TEST_P(link_break_e2e, a_serial_read_ends_when_its_dragon_hangs_up) {
    quiet_cable cable;
    ASSERT_GE(cable.master, 0);
    const std::string endpoint = start({"--com", std::string("1:") + cable.slave_name});
    ASSERT_FALSE(endpoint.empty());
    {
        dragon first(endpoint);
        ASSERT_TRUE(first.ok()) << first.error;
        ASSERT_TRUE(first.client->set_serial(1, 6, 8, 0, 1).ok());
        const auto port = first.client->open(access_mode::update, "COM1:");
        ASSERT_TRUE(port.ok()) << port.error;
        ASSERT_EQ(port.value.status, reply_status::done);
        const std::uint8_t read_ten[] = {port.value.fcb, 0, 10};
        ASSERT_TRUE(first.client->send_packet(request_code::read_block, read_ten).ok());
        ASSERT_TRUE(wait_until([&] { return trace_shows("packet  14 read block"); }, start_timeout))
            << "the read never reached the serial port";
    }
    dragon next(endpoint);
    ASSERT_TRUE(next.ok()) << next.error;
    next.client->set_reply_timeout(5s);
    const auto clock = next.client->read_clock();
    EXPECT_TRUE(clock.ok()) << "the next Dragon waited behind the serial read: " << clock.error;
    stop();
}

// A Dragon takes every block and changes directory, then vanishes. On a
// stream link the next Dragon finds every block free and the start
// directory; on the parallel cable both stay as the last Dragon left them.
TEST_P(link_break_e2e, whoever_connects_after_a_disconnect_starts_afresh_on_a_stream_link) {
    std::ofstream(home() / "NOTE.TXT") << "note";
    const std::string endpoint = start();
    ASSERT_FALSE(endpoint.empty());
    {
        dragon first(endpoint);
        ASSERT_TRUE(first.ok()) << first.error;
        const auto cd = first.client->change_dir("C:\\SUB");
        ASSERT_TRUE(cd.ok()) << cd.error;
        ASSERT_EQ(cd.value.status, reply_status::done);
        for (int i = 0; i < 10; ++i) {
            const auto o = first.client->open(access_mode::read, "C:\\NOTE.TXT");
            ASSERT_TRUE(o.ok()) << o.error;
            ASSERT_EQ(o.value.status, reply_status::done) << "open " << i;
        }
    }
    dragon next(endpoint);
    ASSERT_TRUE(next.ok()) << next.error;
    const auto where = next.client->change_dir("");
    ASSERT_TRUE(where.ok()) << where.error;
    const auto o = next.client->open(access_mode::read, "C:\\NOTE.TXT");
    ASSERT_TRUE(o.ok()) << o.error;
    if (GetParam().stream) {
        EXPECT_EQ(where.value.name, "C:\\");
        EXPECT_EQ(o.value.status, reply_status::done);
        EXPECT_EQ(o.value.fcb, 0);
    } else {
        EXPECT_EQ(where.value.name, "C:\\SUB");
        EXPECT_EQ(o.value.status, reply_status::name_failed) << "all ten blocks stay taken";
    }
    stop();
}

INSTANTIATE_TEST_SUITE_P(links, link_break_e2e, ::testing::ValuesIn(link_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mk::e2e
