// The byte-stream link: buffered reads, one system call per reply, never
// waiting in IN_PORT_STATUS, and Dragons coming and going.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_clock.hpp"
#include "fakes/scripted_pump.hpp"
#include "link/stream/stream_endpoint.hpp"
#include "link/stream/stream_link.hpp"
#include "temp_dir.hpp"

namespace mk {
namespace {

using bytes = std::vector<std::uint8_t>;

bytes recv_record(int fd, int timeout_ms = 5000) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) != 1) return {};
    bytes b(70000);
    const ssize_t n = ::recv(fd, b.data(), b.size(), 0);
    b.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return b;
}

bytes recv_record_fd(int fd, int timeout_ms = 5000) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) != 1) return {};
    bytes b(4096);
    const ssize_t n = ::read(fd, b.data(), b.size());
    b.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return b;
}

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

// Polls IN_PORT_STATUS until a byte waits (bounded, for bytes still in flight).
bool wait_for_byte(link_port& link) {
    for (int i = 0; i < 5000; ++i) {
        if (link.IN_PORT_STATUS() == 1) return true;
        ::usleep(200);
    }
    return false;
}

int connect_tcp(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

// A link over one end of a SOCK_SEQPACKET pair: each system call the link
// makes on the socket shows as one record at the Dragon's end.
class stream_pair : public ::testing::Test {
  protected:
    void SetUp() override {
        int fds[2] = {-1, -1};
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
        dragon = fds[1];
        link = std::make_unique<stream_link>(stream_endpoint::adopt(fds[0]), pump);
        link->SET_PORT_BASE(0, 0, 0);
    }
    void TearDown() override {
        if (dragon >= 0) ::close(dragon);
    }
    null_event_pump pump;
    int dragon = -1;
    std::unique_ptr<stream_link> link;
};

TEST_F(stream_pair, a_260_byte_reply_goes_out_in_one_write_at_flush) {
    bytes reply(260);
    for (std::size_t i = 0; i < reply.size(); ++i)
        reply[i] = static_cast<std::uint8_t>(i);
    for (std::uint8_t b : reply)
        link->WRITE_DATA(b);
    EXPECT_FALSE(readable(dragon)) << "bytes went out before the reply was complete";
    link->flush();
    EXPECT_EQ(recv_record(dragon), reply);
    EXPECT_FALSE(readable(dragon));
}

TEST_F(stream_pair, turning_to_input_sends_what_is_pending) {
    link->WRITE_DATA(1);
    link->WRITE_DATA(2);
    EXPECT_EQ(link->IN_PORT_STATUS(), 0);
    EXPECT_EQ(recv_record(dragon), (bytes{1, 2}));
    link->WRITE_DATA(3);
    ASSERT_EQ(::send(dragon, "\x09", 1, 0), 1);
    EXPECT_EQ(link->READ_DATA(), 9);
    EXPECT_EQ(recv_record(dragon), (bytes{3}));
}

TEST_F(stream_pair, status_never_waits_and_reads_come_from_the_buffer) {
    EXPECT_EQ(link->IN_PORT_STATUS(), 0); // nothing sent: answers at once
    ASSERT_EQ(::send(dragon, "abc", 3, 0), 3);
    EXPECT_EQ(link->IN_PORT_STATUS(), 1);
    EXPECT_EQ(link->READ_DATA(), 'a');
    EXPECT_EQ(link->READ_DATA(), 'b');
    EXPECT_EQ(link->IN_PORT_STATUS(), 1);
    EXPECT_EQ(link->READ_DATA(), 'c');
    EXPECT_EQ(link->IN_PORT_STATUS(), 0);
    EXPECT_EQ(link->wait_fd() >= 0, true);
}

TEST_F(stream_pair, stop_during_read_breaks_and_drops_writes) {
    pump.request_stop();
    EXPECT_EQ(link->READ_DATA(), 0);
    EXPECT_TRUE(link->broken());
    link->WRITE_DATA(5);
    link->flush();
    EXPECT_FALSE(readable(dragon));
    link->clear_break();
    EXPECT_FALSE(link->broken());
}

TEST_F(stream_pair, a_peer_that_went_away_breaks_without_killing_the_program) {
    ::close(dragon);
    dragon = -1;
    for (int i = 0; i < 100; ++i)
        link->WRITE_DATA(static_cast<std::uint8_t>(i));
    link->flush(); // a write to a closed socket: no SIGPIPE
    EXPECT_TRUE(link->broken());
    EXPECT_FALSE(link->connected());
    EXPECT_EQ(link->READ_DATA(), 0);
}

// A Dragon that hangs up is seen without reading, even with bytes of its
// own still unread: a service's wait can end on it.
TEST_F(stream_pair, a_peer_that_hung_up_is_seen_without_reading) {
    link->check_peer();
    EXPECT_FALSE(link->broken());
    ASSERT_EQ(::send(dragon, "abc", 3, 0), 3);
    link->check_peer();
    EXPECT_FALSE(link->broken()) << "bytes waiting are not a hang-up";
    ::close(dragon);
    dragon = -1;
    link->check_peer();
    EXPECT_TRUE(link->broken());
    EXPECT_FALSE(link->connected());
    EXPECT_TRUE(link->disconnect_is_new_dragon());
}

// A block of data read in one go over a stream socket: it arrives in
// uneven pieces with the next packet's bytes right behind it; the block
// gets exactly its own bytes (much of it read straight into the block) and
// the bytes after it stay for the stream reader. A Dragon that hangs up
// half-way leaves the rest of the block as zeros and the exchange broken.
TEST(stream_block, a_large_block_gets_exactly_its_bytes_and_a_cut_off_one_is_broken) {
    for (const bool cut : {false, true}) {
        int fds[2] = {-1, -1};
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        null_event_pump pump;
        stream_link link(stream_endpoint::adopt(fds[0]), pump);
        link.SET_PORT_BASE(0, 0, 0);
        bytes block(3 * stream_link::read_chunk + 123);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8));
        bytes sent = block;
        for (char c : std::string("NEXT"))
            sent.push_back(static_cast<std::uint8_t>(c));
        const std::size_t stop_at = cut ? 2 * stream_link::read_chunk + 5 : sent.size();
        std::thread dragon([&] {
            // 1 byte, then pieces that end inside and across buffer-sized runs.
            const std::size_t pieces[] = {1, 100, stream_link::read_chunk, 3000, 7, 70000};
            std::size_t at = 0;
            for (std::size_t piece : pieces) {
                const std::size_t n = std::min(piece, stop_at - at);
                if (n == 0) break;
                if (::send(fds[1], sent.data() + at, n, 0) != static_cast<ssize_t>(n)) break;
                at += n;
                ::usleep(2000); // lets the link find each piece on its own
            }
            if (cut) ::close(fds[1]);
        });
        // Room to spare behind the block shows a read that went past its end.
        bytes got(block.size() + 16, 0xEE);
        ASSERT_TRUE(wait_for_byte(link));
        link.read_block(got.data(), block.size());
        dragon.join();
        EXPECT_TRUE(
            std::all_of(got.end() - 16, got.end(), [](std::uint8_t b) { return b == 0xEE; }));
        got.resize(block.size());
        if (cut) {
            EXPECT_TRUE(link.broken());
            EXPECT_TRUE(
                std::equal(block.begin(), block.begin() + static_cast<long>(stop_at), got.begin()));
            EXPECT_TRUE(std::all_of(got.begin() + static_cast<long>(stop_at), got.end(),
                                    [](std::uint8_t b) { return b == 0; }));
            continue;
        }
        EXPECT_FALSE(link.broken());
        EXPECT_EQ(got, block);
        for (char c : std::string("NEXT")) {
            ASSERT_TRUE(wait_for_byte(link)) << "the bytes after the block were taken with it";
            EXPECT_EQ(link.READ_DATA(), static_cast<std::uint8_t>(c));
        }
        ::close(fds[1]);
    }
}

// A Dragon whose request was already there when the reply went out counts
// as quick, so after the next reply the link looks a little longer for its
// answer; when none comes, IN_PORT_STATUS still reports none, well within a
// moment, and the bytes that do come later are read as ever.
TEST_F(stream_pair, after_a_quick_answer_a_reply_with_no_answer_still_reports_none_at_once) {
    ASSERT_EQ(::send(dragon, "a", 1, 0), 1);
    link->WRITE_DATA(1);
    EXPECT_EQ(link->IN_PORT_STATUS(), 1);
    EXPECT_EQ(link->READ_DATA(), 'a');
    EXPECT_EQ(recv_record(dragon), (bytes{1}));
    for (int round = 0; round < 2; ++round) {
        link->WRITE_DATA(2);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(link->IN_PORT_STATUS(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500))
            << "round " << round;
        EXPECT_EQ(recv_record(dragon), (bytes{2}));
    }
    ASSERT_EQ(::send(dragon, "b", 1, 0), 1);
    ASSERT_TRUE(wait_for_byte(*link));
    EXPECT_EQ(link->READ_DATA(), 'b');
    EXPECT_FALSE(link->broken());
}

// A Dragon that stops taking its reply is gone after stall_limit_ms without
// progress (the reply is dropped, the connection closed for the next
// Dragon); a stop request still ends the wait at once.
TEST(stream_stall, a_peer_that_stops_reading_counts_as_gone_after_the_limit) {
    struct stall_case {
        const char* name;
        bool stop;
        std::uint64_t min_ms, max_ms; // clock time the wait may take
        bool dropped;                 // the connection closed for the next Dragon
    };
    const stall_case cases[] = {
        {"stalled peer", false, stream_link::stall_limit_ms, stream_link::stall_limit_ms + 2000,
         true},
        {"stop request", true, 0, 1000, false},
    };
    for (const auto& c : cases) {
        int fds[2] = {-1, -1};
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        manual_clock clock;
        test::scripted_pump pump({.clock = &clock});
        pump.ms_per_pump = 1000; // each pump a second on: the stall is timed without waiting
        pump.stop = c.stop;
        stream_link link(stream_endpoint::adopt(fds[0]), pump, clock);
        const std::uint64_t start = clock.now_ms();
        for (int i = 0; i < (1 << 22) && !link.broken(); ++i) // far more than the socket holds
            link.WRITE_DATA(static_cast<std::uint8_t>(i));
        link.flush();
        const std::uint64_t waited = clock.now_ms() - start;
        EXPECT_TRUE(link.broken()) << c.name;
        EXPECT_EQ(link.connected(), !c.dropped) << c.name;
        EXPECT_GE(waited, c.min_ms) << c.name;
        EXPECT_LE(waited, c.max_ms) << c.name;
        ::close(fds[1]);
    }
}

TEST(stream_tcp, disconnect_mid_packet_breaks_then_the_next_dragon_is_served) {
    null_event_pump pump;
    auto opened = stream_endpoint::open("tcp-listen:0");
    ASSERT_TRUE(opened.endpoint) << opened.error;
    const int port = opened.endpoint->bound_port();
    EXPECT_EQ(opened.notice, "listening on 127.0.0.1:" + std::to_string(port));
    stream_link link(std::move(opened.endpoint), pump);
    link.SET_PORT_BASE(0, 0, 0);
    EXPECT_FALSE(link.connected());
    EXPECT_EQ(link.IN_PORT_STATUS(), 0);
    const int listen_fd = link.wait_fd();
    EXPECT_GE(listen_fd, 0);

    const int first = connect_tcp(port);
    ASSERT_EQ(::write(first, "\xAA\xFF\xFF\x17", 4), 4);
    ASSERT_TRUE(wait_for_byte(link));
    EXPECT_TRUE(link.connected());
    EXPECT_NE(link.wait_fd(), listen_fd);
    for (std::uint8_t expected : {0xAA, 0xFF, 0xFF, 0x17})
        EXPECT_EQ(link.READ_DATA(), expected);
    ::close(first);
    EXPECT_EQ(link.READ_DATA(), 0); // the packet's count never comes
    EXPECT_TRUE(link.broken());
    EXPECT_FALSE(link.connected());
    EXPECT_EQ(link.wait_fd(), listen_fd);
    link.clear_break();

    const int second = connect_tcp(port);
    ASSERT_EQ(::write(second, "Z", 1), 1);
    ASSERT_TRUE(wait_for_byte(link));
    EXPECT_EQ(link.READ_DATA(), 'Z');
    link.WRITE_DATA('k');
    link.flush();
    char got = 0;
    EXPECT_EQ(::read(second, &got, 1), 1);
    EXPECT_EQ(got, 'k');
    ::close(second);
}

TEST(stream_unix, client_reconnects_after_losing_the_server) {
    const test::temp_dir dir("mk_link");
    const std::string path = (dir / "server.sock").string();
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(server, 2), 0);

    null_event_pump pump;
    auto opened = stream_endpoint::open("unix:" + path);
    ASSERT_TRUE(opened.endpoint) << opened.error;
    opened.endpoint->set_retry_interval(std::chrono::milliseconds(0));
    stream_link link(std::move(opened.endpoint), pump);
    int conn = ::accept(server, nullptr, nullptr);
    ASSERT_GE(conn, 0);
    ::close(conn); // the Dragon side restarts
    EXPECT_EQ(link.READ_DATA(), 0);
    EXPECT_TRUE(link.broken());
    link.clear_break();

    for (int i = 0; i < 100 && !link.connected(); ++i)
        link.IN_PORT_STATUS();
    ASSERT_TRUE(link.connected());
    conn = ::accept(server, nullptr, nullptr);
    ASSERT_EQ(::write(conn, "r", 1), 1);
    ASSERT_TRUE(wait_for_byte(link));
    EXPECT_EQ(link.READ_DATA(), 'r');
    ::close(conn);
    ::close(server);
}

TEST(stream_unix, listening_socket_file_is_replaced_when_stale_and_removed_on_close) {
    const test::temp_dir dir("mk_link");
    const std::string path = (dir / "link.sock").string();
    {
        // A stale socket file left by a server that died.
        const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(dead);
    }
    {
        auto opened = stream_endpoint::open("unix-listen:" + path);
        ASSERT_TRUE(opened.endpoint) << opened.error;
        auto again = stream_endpoint::open("unix-listen:" + path);
        EXPECT_FALSE(again.endpoint);
        EXPECT_NE(again.error.find("already in use"), std::string::npos) << again.error;
    }
    struct stat st {};
    EXPECT_NE(::lstat(path.c_str(), &st), 0) << "socket file left behind";

    std::ofstream(path) << "not a socket";
    auto refused = stream_endpoint::open("unix-listen:" + path);
    EXPECT_FALSE(refused.endpoint);
    EXPECT_NE(refused.error.find("not a socket"), std::string::npos) << refused.error;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << "a plain file must not be deleted";
}

TEST(stream_pty, bytes_pass_raw_both_ways_through_the_slave) {
    null_event_pump pump;
    auto opened = stream_endpoint::open("pty");
    ASSERT_TRUE(opened.endpoint) << opened.error;
    const std::string slave_name = opened.endpoint->name();
    EXPECT_EQ(opened.notice, "Dragon link on " + slave_name);
    stream_link link(std::move(opened.endpoint), pump);
    const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    const std::uint8_t sent[] = {0x00, 0x03, 0x0D, 0x11, 0x7F, 0xAA, 0xFF};
    ASSERT_EQ(::write(slave, sent, sizeof sent), static_cast<ssize_t>(sizeof sent));
    ASSERT_TRUE(wait_for_byte(link));
    for (std::uint8_t b : sent)
        EXPECT_EQ(link.READ_DATA(), b);
    for (std::uint8_t b : sent)
        link.WRITE_DATA(b);
    link.flush();
    std::uint8_t got[sizeof sent] = {};
    std::size_t n = 0;
    while (n < sizeof got) {
        pollfd p{slave, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) break;
        const ssize_t r = ::read(slave, got + n, sizeof got - n);
        if (r <= 0) break;
        n += static_cast<std::size_t>(r);
    }
    EXPECT_EQ(bytes(got, got + n), bytes(sent, sent + sizeof sent));
    ::close(slave);
}

TEST(stream_tty, serial_device_is_raw_at_the_given_speed) {
    // A pty stands in for the serial device: the link opens its slave side.
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    null_event_pump pump;
    auto opened = stream_endpoint::open(std::string("tty:") + name + ":9600");
    ASSERT_TRUE(opened.endpoint) << opened.error;
    stream_link link(std::move(opened.endpoint), pump);
    termios t{};
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    const std::uint8_t sent[] = {0x03, 0x0A, 0x0D, 0xAA};
    ASSERT_EQ(::write(master, sent, sizeof sent), static_cast<ssize_t>(sizeof sent));
    ASSERT_TRUE(wait_for_byte(link));
    for (std::uint8_t b : sent)
        EXPECT_EQ(link.READ_DATA(), b);
    link.WRITE_DATA(0x0A);
    link.flush();
    EXPECT_EQ(recv_record_fd(master), bytes{0x0A});
    ::close(slave);
    ::close(master);
}

TEST(stream_tty, missing_device_and_bad_speed_are_refused) {
    for (const char* spec : {"tty:/dev/no-such-tty", "tty:/dev/null:12345x"}) {
        auto opened = stream_endpoint::open(spec);
        EXPECT_FALSE(opened.endpoint) << spec;
        EXPECT_FALSE(opened.error.empty()) << spec;
    }
}

} // namespace
} // namespace mk
