// The real drivers end to end over the simulated cable, with the Dragon's
// end of the cable a socket held by the test.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fakes/scripted_pump.hpp"
#include "link/lpt_driver.hpp"
#include "link/port_io/sim_port_io.hpp"
#include "link/ppi_driver.hpp"
#include "link/stream/stream_endpoint.hpp"
#include "temp_dir.hpp"

namespace mk {
namespace {

using bytes = std::vector<std::uint8_t>;

// Keeps a broken test from spinning for ever: stops after many idle polls.
constexpr int pump_limit = 20'000'001;

// Steps by 7 modulo 256. As 7 is odd, any 256 bytes in a row hold every value once, so the
// 300-byte replies and 6000-byte transfers cover them all. Neighbours differ, so a lost or doubled
// byte shows up in the comparison: seed 3 gives 3, 10, 17.
bytes pattern(std::size_t n, int seed) {
    bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return b;
}

// One record from a SOCK_SEQPACKET peer, waiting up to a few seconds.
bytes recv_record(int fd) {
    // An empty result stands for a timeout, an error or a closed peer. One recv() takes one
    // record, so a test can tell how many writes the link made.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return {};
    // The buffer must be larger than any record sent here, because recv() throws away the part of
    // a record that does not fit.
    bytes b(70000);
    const ssize_t n = ::recv(fd, b.data(), b.size(), 0);
    b.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return b;
}

// A zero timeout makes this a look, not a wait. A peer that hung up also counts as something
// pending, since poll() reports that unasked.
bool nothing_pending(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

// The simulated card goes in twice, as the port back-end and as the optional third argument that
// the register tests leave out. The driver does not own it, so the card has to outlive the driver.
std::unique_ptr<link_port> make_driver(link_driver_kind kind, sim_port_io& sim, event_pump& pump) {
    if (kind == link_driver_kind::lpt) return std::make_unique<lpt_driver>(sim, pump, &sim);
    return std::make_unique<ppi_driver>(sim, pump, &sim);
}

// The simulated card and SET_PORT_BASE must be given the same base address. Both fixtures take it
// from here for that reason.
std::uint16_t base_for(link_driver_kind kind) {
    return kind == link_driver_kind::lpt ? 0x378 : 0x300;
}

// GoogleTest puts this into the test name, so it has to be unique for each kind and hold no spaces
// or dashes.
std::string kind_name(const ::testing::TestParamInfo<link_driver_kind>& info) {
    return info.param == link_driver_kind::lpt ? "lpt" : "ppi";
}

// A Dragon on a socket pair whose records show how the PC's bytes were sent.
class sim_pair : public ::testing::TestWithParam<link_driver_kind> {
  protected:
    // One end of the pair is handed to the endpoint and the other is kept as the Dragon.
    // SOCK_SEQPACKET keeps the bounds of each write, which a stream socket would lose. The card is
    // made before the driver that refers to it, and SET_PORT_BASE comes before any transfer.
    void SetUp() override {
        int fds[2] = {-1, -1};
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
        dragon = fds[1];
        sim = std::make_unique<sim_port_io>(stream_endpoint::adopt(fds[0]), GetParam(),
                                            base_for(GetParam()));
        link = make_driver(GetParam(), *sim, pump);
        link->SET_PORT_BASE(base_for(GetParam()), 0, 0);
    }
    // A test that closes the Dragon itself sets the descriptor to -1, so that it is not closed
    // twice here.
    void TearDown() override {
        if (dragon >= 0) ::close(dragon);
    }
    void dragon_sends(const bytes& b) {
        ASSERT_EQ(::send(dragon, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
    }
    // Stops early on a break, so the result can be shorter than n. The read that breaks still adds
    // its 0 to the end.
    bytes pc_reads(std::size_t n) {
        bytes b;
        for (std::size_t i = 0; i < n && !link->broken(); ++i)
            b.push_back(link->READ_DATA());
        return b;
    }

    // Members are destroyed in reverse order, so the driver goes first, then the card and the pump
    // it was given.
    test::scripted_pump pump = test::scripted_pump::stopping_after(pump_limit);
    int dragon = -1;
    std::unique_ptr<sim_port_io> sim;
    std::unique_ptr<link_port> link;
};

// Written bytes are held back while the port is in output, and the status call turns it to input
// and sends them. The 300 bytes must arrive as a single record: a split reply would make the first
// record too short and leave another one pending.
TEST_P(sim_pair, request_reply_rounds_arrive_intact_one_write_per_reply) {
    for (int round = 0; round < 20; ++round) {
        const bytes request = pattern(7, round);
        dragon_sends(request);
        EXPECT_EQ(pc_reads(7), request) << "round " << round;
        const bytes reply = pattern(300, 100 + round);
        for (std::uint8_t b : reply)
            link->WRITE_DATA(b);
        EXPECT_TRUE(nothing_pending(dragon)) << "reply must wait for the turn to input";
        EXPECT_EQ(link->IN_PORT_STATUS(), 0);
        EXPECT_EQ(recv_record(dragon), reply) << "round " << round;
        EXPECT_TRUE(nothing_pending(dragon)) << "the reply went out in more than one write";
    }
    EXPECT_FALSE(link->broken());
}

TEST_P(sim_pair, bulk_transfer_carries_every_byte_value_both_ways) {
    const bytes in = pattern(6000, 3);
    // The 6000 bytes go out as four records of 1500, all before the PC reads the first one. min()
    // keeps a shorter last piece within the vector.
    for (std::size_t off = 0; off < in.size(); off += 1500)
        dragon_sends(bytes(in.begin() + off, in.begin() + std::min(in.size(), off + 1500)));
    EXPECT_EQ(pc_reads(in.size()), in);
    EXPECT_EQ(link->IN_PORT_STATUS(), 0);

    const bytes out = pattern(6000, 5);
    for (std::uint8_t b : out)
        link->WRITE_DATA(b);
    link->IN_PORT_STATUS();
    bytes got;
    // Unlike the reply rounds, this takes the data in however many records it comes. An empty
    // record ends the loop, so missing bytes fail the comparison instead of looping for ever.
    while (got.size() < out.size()) {
        bytes rec = recv_record(dragon);
        if (rec.empty()) break;
        got.insert(got.end(), rec.begin(), rec.end());
    }
    EXPECT_EQ(got, out);
}

// Bytes that arrived before the hang-up are still delivered. The next read finds the Dragon gone,
// returns 0 and breaks the link without waiting for the pump's limit, and a write afterwards does
// not clear the break.
TEST_P(sim_pair, dragon_gone_mid_packet_breaks_the_read) {
    dragon_sends({0xAA, 0xFF, 0xFF, 23});
    EXPECT_EQ(pc_reads(4), (bytes{0xAA, 0xFF, 0xFF, 23}));
    ::close(dragon);
    dragon = -1;
    EXPECT_EQ(link->READ_DATA(), 0);
    EXPECT_TRUE(link->broken());
    EXPECT_FALSE(link->connected());
    link->WRITE_DATA(1); // dropped at once
    EXPECT_TRUE(link->broken());
}

// Runs each sim_pair test once for each driver, so both must give the Dragon the same behaviour.
INSTANTIATE_TEST_SUITE_P(drivers, sim_pair,
                         ::testing::Values(link_driver_kind::lpt, link_driver_kind::ppi),
                         kind_name);

// A listening cable: one Dragon at a time, the next accepted after the first left.
class sim_listen : public ::testing::TestWithParam<link_driver_kind> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        path_ = (dir_ / "dragon.sock").string();
        auto opened = stream_endpoint::open("unix-listen:" + path_);
        ASSERT_TRUE(opened.endpoint) << opened.error;
        sim = std::make_unique<sim_port_io>(std::move(opened.endpoint), GetParam(),
                                            base_for(GetParam()));
        link = make_driver(GetParam(), *sim, pump);
        link->SET_PORT_BASE(base_for(GetParam()), 0, 0);
    }
    // The driver refers to the card, so it goes first. Both are gone before the temporary
    // directory with the socket is destroyed.
    void TearDown() override {
        link.reset();
        sim.reset();
    }
    // The caller owns the descriptor and closes it. EXPECT is used because ASSERT returns without
    // a value and cannot stand in a function that returns an int.
    int connect_dragon() {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    }
    // The status calls also give the cable its chance to accept a waiting Dragon, so this has to
    // keep asking and not just sleep. It gives up after 5000 tries, at least a second.
    bool wait_for_byte() {
        for (int i = 0; i < 5000; ++i) {
            if (link->IN_PORT_STATUS() == 1) return true;
            ::usleep(200);
        }
        return false;
    }

    test::scripted_pump pump = test::scripted_pump::stopping_after(pump_limit);
    test::temp_dir dir_{"mk_sim"};
    std::string path_;
    std::unique_ptr<sim_port_io> sim;
    std::unique_ptr<link_port> link;
};

// The first Dragon leaves after three bytes while the second is already queued with its own. A, B
// and C must still arrive, and the fourth read must break and not return X, or two packets would
// be joined. The second Dragon's bytes wait until the break is cleared.
TEST_P(sim_listen, next_dragon_is_served_after_a_cut_off_packet) {
    EXPECT_FALSE(link->connected());
    EXPECT_EQ(link->IN_PORT_STATUS(), 0);
    const int first = connect_dragon();
    ASSERT_EQ(::write(first, "ABC", 3), 3);
    ::close(first);
    // The next Dragon is already knocking before the PC notices the first left.
    const int second = connect_dragon();
    ASSERT_EQ(::write(second, "XYZ", 3), 3);

    ASSERT_TRUE(wait_for_byte());
    EXPECT_EQ(link->READ_DATA(), 'A');
    EXPECT_EQ(link->READ_DATA(), 'B');
    EXPECT_EQ(link->READ_DATA(), 'C');
    EXPECT_EQ(link->READ_DATA(), 0) << "the second Dragon's bytes must not finish the packet";
    EXPECT_TRUE(link->broken());
    // Reads do nothing while the link is broken, so the break has to be cleared before the next
    // Dragon can be served.
    link->clear_break();

    ASSERT_TRUE(wait_for_byte());
    EXPECT_TRUE(link->connected());
    EXPECT_EQ(link->READ_DATA(), 'X');
    EXPECT_EQ(link->READ_DATA(), 'Y');
    link->WRITE_DATA('!');
    EXPECT_EQ(link->READ_DATA(), 'Z'); // turning back to input sends the reply
    char got = 0;
    // The read cannot hang when the link works: '!' was sent during the turn, before READ_DATA
    // returned 'Z'.
    EXPECT_EQ(::read(second, &got, 1), 1);
    EXPECT_EQ(got, '!');
    ::close(second);
}

INSTANTIATE_TEST_SUITE_P(drivers, sim_listen,
                         ::testing::Values(link_driver_kind::lpt, link_driver_kind::ppi),
                         kind_name);

} // namespace
} // namespace mk
