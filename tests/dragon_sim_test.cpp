// The virtual Dragon: request framing, reply parsing, time-outs and the
// script language, against a fake server on the other end of a socketpair.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "dragon_sim/byte_text.hpp"
#include "dragon_sim/dragon_client.hpp"
#include "dragon_sim/endpoint.hpp"
#include "dragon_sim/sim_steps.hpp"
#include "dragon_sim/step_runner.hpp"
#include "dragon_sim/stream_connection.hpp"

namespace mk::sim {
namespace {

using bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

bytes cat(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const bytes hdr = {0xAA, 0xFF, 0xFF};

// The server's end of a socketpair: canned replies go in before the client
// asks (the socket buffers them), and what the client sent is read after.
class dragon_sim_link : public ::testing::Test {
  protected:
    void SetUp() override {
        int fds[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        conn_ = stream_connection(fds[0], true);
        server_fd_ = fds[1];
    }
    void TearDown() override {
        if (server_fd_ >= 0) close(server_fd_);
    }
    void reply(const bytes& b) {
        ASSERT_EQ(write(server_fd_, b.data(), b.size()), static_cast<ssize_t>(b.size()));
    }
    // Everything the client has sent so far.
    bytes sent() {
        bytes out;
        std::uint8_t buf[4096];
        pollfd p{server_fd_, POLLIN, 0};
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = read(server_fd_, buf, sizeof buf);
            if (n <= 0) break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
    void hang_up() {
        close(server_fd_);
        server_fd_ = -1;
    }

    stream_connection conn_;
    int server_fd_ = -1;
    dragon_client client_{conn_, 2s};
};

TEST_F(dragon_sim_link, requests_are_framed_byte_exact) {
    const bytes sector(256, 0x42);
    struct framing_case {
        const char* name;
        bytes canned_reply;
        std::function<bool(dragon_client&)> call; // true when the call succeeded
        bytes expected;
    };
    const framing_case cases[] = {
        {"read sector, big-endian LSN",
         cat(hdr, {3}),
         [](dragon_client& c) { return c.read_sector(2, 0x01020304, 256).ok(); },
         {0xAA, 0xFF, 0xFF, 23, 5, 2, 0x01, 0x02, 0x03, 0x04}},
        {"write sector, data after the parameters", cat(hdr, {0}),
         [&](dragon_client& c) { return c.write_sector(0, 256, sector).ok(); },
         cat({0xAA, 0xFF, 0xFF, 24, 5, 0, 0x00, 0x00, 0x01, 0x00}, sector)},
        {"command line ends in a zero",
         {},
         [](dragon_client& c) { return c.run_command("dir").ok(); },
         {0xAA, 0xFF, 0xFF, 21, 4, 'd', 'i', 'r', 0}},
        {"emulation",
         {},
         [](dragon_client& c) { return c.select_emulation(2).ok(); },
         {0xAA, 0xFF, 0xFF, 22, 1, 2}},
        {"colours",
         {},
         [](dragon_client& c) { return c.set_colours(14, 1).ok(); },
         {0xAA, 0xFF, 0xFF, 29, 2, 14, 1}},
        {"text mode",
         {},
         [](dragon_client& c) { return c.set_text_mode(0).ok(); },
         {0xAA, 0xFF, 0xFF, 30, 1, 0}},
        {"clock has no parameters",
         cat(hdr, {6, 0, 1, 1, 0, 0, 0}),
         [](dragon_client& c) { return c.read_clock().ok(); },
         {0xAA, 0xFF, 0xFF, 33, 0}},
        {"keyboard",
         cat(hdr, {0}),
         [](dragon_client& c) { return c.keyboard().ok(); },
         {0xAA, 0xFF, 0xFF, 51, 0}},
        {"query 52",
         cat(hdr, {1, 1}),
         [](dragon_client& c) { return c.query(52).ok(); },
         {0xAA, 0xFF, 0xFF, 52, 0}},
        {"circle sends the radius first",
         {},
         [](dragon_client& c) { return c.graphics_circle(0x0102, 0x0304, 0x0506, 7).ok(); },
         {0xAA, 0xFF, 0xFF, 6, 7, 0x05, 0x06, 0x01, 0x02, 0x03, 0x04, 7}},
        {"raw packet with no parameters",
         {},
         [](dragon_client& c) { return c.send_packet(40, {}).ok(); },
         {0xAA, 0xFF, 0xFF, 40, 0}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        if (!tc.canned_reply.empty()) reply(tc.canned_reply);
        EXPECT_TRUE(tc.call(client_));
        EXPECT_EQ(to_hex(sent()), to_hex(tc.expected));
    }
}

TEST_F(dragon_sim_link, replies_are_parsed_or_rejected_with_a_reason) {
    struct reply_case {
        const char* name;
        bytes canned_reply;
        std::function<std::string(dragon_client&)> call; // what came back, or the error
        std::string expected;
    };
    auto sector = [](dragon_client& c) {
        auto r = c.read_sector(0, 0, 4);
        return r.ok() ? "status " + std::to_string(r.value.status) + ": " + to_hex(r.value.data)
                      : r.error;
    };
    auto clock = [](dragon_client& c) {
        auto r = c.read_clock();
        return r.ok() ? r.value.text() : r.error;
    };
    auto keys = [](dragon_client& c) {
        auto r = c.keyboard();
        return r.ok() ? "[" + to_escaped(r.value) + "]" : r.error;
    };
    const reply_case cases[] = {
        {"sector data", cat(hdr, {0, 1, 2, 3, 4}), sector, "status 0: 01 02 03 04"},
        {"failed read has no data", cat(hdr, {3}), sector, "status 3: "},
        {"unknown status", cat(hdr, {7}), sector,
         "request 23 (read a sector): unexpected status 7"},
        {"text instead of a header",
         {'o', 'k', '!'},
         sector,
         "request 23 (read a sector): expected the reply header 0xAA 0xFF 0xFF, got 0x6F 0x6B "
         "0x21"},
        {"clock of 31 December 1999", cat(hdr, {6, 0x63, 0x0C, 0x1F, 0x17, 0x3B, 0x3A}), clock,
         "1999-12-31 23:59:58"},
        {"clock in 2026", cat(hdr, {6, 26, 12, 22, 15, 40, 1}), clock, "2026-12-22 15:40:01"},
        {"clock record of the wrong length", cat(hdr, {5, 0, 0, 0, 0, 0, 0}), clock,
         "request 33 (read the date and time): record length 5, expected 6"},
        {"keys", cat(hdr, {3, 'h', 'i', '\r'}), keys, "[hi\\r]"},
        {"no keys", cat(hdr, {0}), keys, "[]"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        reply(tc.canned_reply);
        EXPECT_EQ(tc.call(client_), tc.expected);
        sent();
    }
}

TEST_F(dragon_sim_link, silent_server_times_out_and_closed_link_is_reported) {
    client_.set_reply_timeout(50ms);
    auto r = client_.read_sector(0, 0, 256);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error, "request 23 (read a sector): no reply from the server within 0.05 s");
    // A reply cut off after the status byte is a time-out too, not a short sector.
    reply(cat(hdr, {0, 1, 2}));
    EXPECT_FALSE(client_.read_sector(0, 0, 256).ok());
    EXPECT_FALSE(client_.link_closed());

    hang_up();
    auto k = client_.keyboard();
    ASSERT_FALSE(k.ok());
    EXPECT_TRUE(client_.link_closed());
    EXPECT_NE(k.error.find("closed"), std::string::npos) << k.error;
}

TEST_F(dragon_sim_link, text_never_forms_the_packet_escape) {
    struct text_case {
        const char* name;
        std::vector<bytes> chunks; // sent in order; empty chunk means "send a packet"
        bool last_refused;
    };
    const text_case cases[] = {
        {"whole escape", {{'a', 0xAA, 0xFF, 0xFF}}, true},
        {"escape across two calls", {{0xAA, 0xFF}, {0xFF, 'x'}}, true},
        {"escape across three calls", {{0xAA}, {0xFF}, {0xFF}}, true},
        {"a packet in between resets", {{0xAA, 0xFF}, {}, {0xFF}}, false},
        {"held-back bytes that turn out to be text", {{0xAA, 0xFF, 0xAA, 0x41, 0xFF, 0xFF}}, false},
        {"0xAA 0xAA 0xFF then text", {{0xAA, 0xAA, 0xFF}, {'x', 0xFF}}, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        dragon_client fresh(conn_, 1s);
        bool refused = false;
        bytes last_sent;
        for (const auto& chunk : tc.chunks) {
            sent();
            refused =
                chunk.empty() ? !fresh.send_packet(49, {}).ok() : !fresh.send_text(chunk).ok();
            last_sent = sent();
        }
        EXPECT_EQ(refused, tc.last_refused);
        if (refused) {
            EXPECT_TRUE(last_sent.empty()) << "a refused text must send nothing";
        }
    }
}

// A small stand-in for the server on a thread: it splits the stream into
// text and packets as the server does, serves the disk (one drive), clock,
// query, pixel and keyboard requests, and writes every reply a byte at a
// time so that replies arrive split across many reads. It hangs up once it
// has handed out all its queued key replies and gets another request 51.
class fake_server {
  public:
    fake_server(int fd, std::size_t sector_size, std::vector<bytes> key_replies,
                std::map<std::uint32_t, bytes> sectors = {})
        : disk(std::move(sectors)), fd_(fd), sector_size_(sector_size),
          key_replies_(std::move(key_replies)), thread_([this] { serve(); }) {}
    ~fake_server() { finish(); }
    // Waits for the server to hang up; disk and text may be read afterwards.
    void finish() {
        if (thread_.joinable()) thread_.join();
    }

    std::map<std::uint32_t, bytes> disk;
    bytes text;

  private:
    bool get(std::uint8_t* p, std::size_t n) {
        for (std::size_t got = 0; got < n;) {
            const ssize_t r = read(fd_, p + got, n - got);
            if (r <= 0) return false;
            got += static_cast<std::size_t>(r);
        }
        return true;
    }
    void put(const bytes& b) {
        for (std::uint8_t x : b)
            if (write(fd_, &x, 1) != 1) return;
    }
    // One request after its escape; false to hang up.
    bool request() {
        std::uint8_t head[2];
        if (!get(head, 2)) return false;
        bytes p(256, 0);
        if (!get(p.data(), head[1])) return false;
        const std::uint32_t lsn = (p[1] << 24) | (p[2] << 16) | (p[3] << 8) | p[4];
        switch (head[0]) {
        case 23:
            if (!disk.contains(lsn)) disk[lsn] = bytes(sector_size_, 0);
            put(p[0] == 0 ? cat(cat(hdr, {0}), disk[lsn]) : cat(hdr, {3}));
            break;
        case 24: {
            bytes data(sector_size_);
            if (!get(data.data(), data.size())) return false;
            if (p[0] == 0) disk[lsn] = data;
            put(cat(hdr, {static_cast<std::uint8_t>(p[0] == 0 ? 0 : 4)}));
            break;
        }
        case 33:
            put(cat(hdr, {6, 99, 12, 31, 23, 59, 58}));
            break;
        case 48:
        case 52:
            put(cat(hdr, {1, 1}));
            break;
        case 3:
            pixels_[{p[0] << 8 | p[1], p[2] << 8 | p[3]}] = p[4];
            break;
        case 7:
            put(cat(hdr, {1, pixels_[{p[0] << 8 | p[1], p[2] << 8 | p[3]}]}));
            break;
        case 51:
            if (next_keys_ == key_replies_.size()) return false;
            put(cat(hdr, cat({static_cast<std::uint8_t>(key_replies_[next_keys_].size())},
                             key_replies_[next_keys_])));
            ++next_keys_;
            break;
        default:
            break; // requests without a reply
        }
        return true;
    }
    void serve() {
        int state = 0; // bytes of the escape seen
        std::uint8_t b = 0;
        while (get(&b, 1)) {
            if (state == 2 && b == 0xFF) {
                state = 0;
                if (!request()) break;
                continue;
            }
            if (b == 0xAA) {
                if (state) text.insert(text.end(), hdr.begin(), hdr.begin() + state);
                state = 1;
            } else if (state == 1 && b == 0xFF) {
                state = 2;
            } else {
                text.insert(text.end(), hdr.begin(), hdr.begin() + state);
                text.push_back(b);
                state = 0;
            }
        }
        close(fd_);
    }

    int fd_;
    std::size_t sector_size_;
    std::vector<bytes> key_replies_;
    std::size_t next_keys_ = 0;
    std::map<std::pair<int, int>, std::uint8_t> pixels_;
    std::thread thread_;
};

struct socket_pair {
    int client = -1;
    int server = -1;
    socket_pair() {
        int fds[2] = {-1, -1};
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        client = fds[0];
        server = fds[1];
    }
};

TEST(dragon_sim_disk, sectors_round_trip_through_the_runner) {
    constexpr std::size_t sector_size = 16;
    socket_pair fds;
    const std::string dir = ::testing::TempDir();
    const std::string pattern_file = dir + "/dragon_sim_pattern.bin";
    const std::string back_file = dir + "/dragon_sim_back.bin";
    std::ofstream(pattern_file, std::ios::binary) << "hello, sector";
    fake_server server(fds.server, sector_size, {});
    {
        stream_connection conn(fds.client, true);
        dragon_client client(conn, 2s);
        std::ostringstream out;
        step_runner runner(client, out, sector_size);
        auto script =
            parse_script("write-sector 0 1000 " + pattern_file + "\n" + "expect-sector 0 1000 " +
                         pattern_file + "\n" + "read-sector 0 1000 " + back_file + "\n" +
                         "expect-sector 0 7 " + pattern_file + "\n");
        ASSERT_TRUE(script.ok()) << script.error;
        auto r = runner.run_script(script.value);
        ASSERT_FALSE(r.ok());
        // Sector 7 was never written: it reads as zeros and the check names line 4.
        EXPECT_EQ(r.error.substr(0, 7), "line 4 ");
        EXPECT_NE(r.error.find("at byte 0: got 0x00, expected 0x68"), std::string::npos) << r.error;

        std::ifstream back(back_file, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(back)), {});
        EXPECT_EQ(content, std::string("hello, sector\0\0\0", sector_size));

        auto bad_drive = client.write_sector(1, 0, bytes(sector_size, 1));
        ASSERT_TRUE(bad_drive.ok());
        EXPECT_EQ(bad_drive.value, status_write_failed);
    }
}

TEST(dragon_sim_demo, plays_through_restores_the_sector_and_echoes_keys) {
    constexpr std::size_t sector_size = 256;
    socket_pair fds;
    const bytes original(sector_size, 0x6D);
    std::ostringstream log;
    result<done> r;
    {
        fake_server server(fds.server, sector_size, {{}, {'h', 'i', '\r'}, {0x1B}},
                           {{1023, original}});
        {
            stream_connection conn(fds.client, true);
            dragon_client client(conn, 2s);
            demo_step options;
            options.fast = true;
            step_runner runner(client, log, sector_size);
            r = runner.run(options);
        }
        server.finish();
        const std::string shown(server.text.begin(), server.text.end());
        EXPECT_NE(shown.find("Mi-Korda: hello from a virtual Dragon"), std::string::npos);
        EXPECT_NE(shown.find("1999-12-31 23:59:58"), std::string::npos);
        EXPECT_NE(shown.find("hi\r\n<1b>"), std::string::npos) << "typed keys are echoed";
        EXPECT_EQ(server.disk[1023], original) << "the demo puts the sector back";
    }
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_NE(log.str().find("disk test passed"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("the server closed the link"), std::string::npos) << log.str();
}

TEST(dragon_sim_text, escapes_decode_to_bytes) {
    struct escape_case {
        const char* in;
        const char* hex_or_error;
    };
    const escape_case cases[] = {
        {"\\x1b[2J", "1b 5b 32 4a"},
        {"\\e[H\\n\\r\\t\\\\", "1b 5b 48 0a 0d 09 5c"},
        {"\\x7z", "07 7a"},
        {"\\x1bA", "1b 41"},
        {"\\0\\\"", "00 22"},
        {"\\xg", "\\x needs one or two hex digits"},
        {"\\q", "unknown escape \\q"},
        {"end\\", "a backslash ends the text; write \\\\ for one"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.in);
        auto r = decode_escapes(tc.in);
        EXPECT_EQ(r.ok() ? to_hex(r.value) : r.error, tc.hex_or_error);
    }
    const std::vector<std::string> hex_words = {"AA", "ff01", "0x1b", "7"};
    EXPECT_EQ(to_hex(parse_hex_bytes(hex_words).value), "aa ff 01 1b 07");
    const std::vector<std::string> odd = {"abc"};
    EXPECT_FALSE(parse_hex_bytes(odd).ok());
}

TEST(dragon_sim_text, link_specs_parse_like_the_servers) {
    struct spec_case {
        const char* in;
        const char* canonical_or_error;
    };
    const spec_case cases[] = {
        {"6809", "tcp:127.0.0.1:6809"},
        {"dragon.local:6809", "tcp:dragon.local:6809"},
        {"tcp:5000", "tcp:127.0.0.1:5000"},
        {"tcp:[::1]:5000", "tcp:[::1]:5000"},
        {"unix:/tmp/mk.sock", "unix:/tmp/mk.sock"},
        {"tty:/dev/ttyUSB0:115200", "tty:/dev/ttyUSB0:115200"},
        {"tty:/dev/pts/4", "tty:/dev/pts/4"},
        {"/dev/pts/4", "/dev/pts/4"},
        {"tcp:host:0", "bad link 'tcp:host:0': expected tcp:HOST:PORT with a port of 1 to 65535"},
        {"tcp-listen:6809", "bad link 'tcp-listen:6809': the Dragon connects; the server listens"},
        {"dragon", "bad link 'dragon': expected tcp:HOST:PORT, unix:PATH, tty:DEVICE[:BAUD] or a "
                   "path"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.in);
        auto r = parse_endpoint(tc.in);
        EXPECT_EQ(r.ok() ? describe(r.value) : r.error, tc.canonical_or_error);
    }
}

TEST(dragon_sim_script, lines_parse_with_quotes_comments_and_escapes) {
    auto s = parse_script("# a comment\n"
                          "\n"
                          "text \"Hello \\\"Dragon\\\"\\r\\n\"   # trailing comment\n"
                          "packet 48 --reply=2\r\n"
                          "run 'dir c:\\temp'\n"
                          "expect-keys 41 0d\n");
    ASSERT_TRUE(s.ok()) << s.error;
    ASSERT_EQ(s.value.size(), 4u);
    EXPECT_EQ(s.value[0].line_no, 3u);
    EXPECT_EQ(to_escaped(std::get<text_step>(s.value[0].action).bytes),
              "Hello \\\"Dragon\\\"\\r\\n");
    const auto& p = std::get<packet_step>(s.value[1].action);
    EXPECT_EQ(p.code, 48);
    EXPECT_TRUE(p.read_reply);
    EXPECT_EQ(p.reply_bytes, 2u);
    EXPECT_EQ(std::get<run_step>(s.value[2].action).line, "dir c:\\temp");
    EXPECT_EQ(*std::get<keys_step>(s.value[3].action).expected, (bytes{0x41, 0x0D}));

    struct bad_case {
        const char* script;
        const char* error;
    };
    const bad_case bad[] = {
        {"clock\nfly 3\n", "line 2: unknown step 'fly' (see --help)"},
        {"text \"open\n", "line 1: unterminated quote at column 6"},
        {"\n\ncolours 1\n", "line 3: colours: expected FG BG (PC colour numbers 0-15)"},
        {"read-sector 0 x f\n", "line 1: read-sector: LSN 'x' is not a number"},
        {"emulation 256\n", "line 1: emulation: '256' is out of range (at most 255)"},
        {"packet 23 zz\n", "line 1: packet: 'zz' is not a hex byte"},
    };
    for (const auto& tc : bad) {
        SCOPED_TRACE(tc.script);
        auto r = parse_script(tc.script);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, tc.error);
    }
}

TEST_F(dragon_sim_link, failing_script_step_names_its_line) {
    auto script = parse_script("emulation 1\n"
                               "text \"hi\"\n"
                               "expect-keys 41\n"
                               "clock\n");
    ASSERT_TRUE(script.ok()) << script.error;
    reply(cat(hdr, {2, 0x42, 0x43}));
    std::ostringstream out;
    step_runner runner(client_, out, 256);
    auto r = runner.run_script(script.value);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error, "line 3 (expect-keys 41): expect-keys: got 42 43, expected 41");
    EXPECT_EQ(to_hex(sent()), "aa ff ff 16 01 01 68 69 aa ff ff 33 00");
}

TEST(dragon_sim_connect, waits_for_a_server_that_starts_late) {
    const std::string path = ::testing::TempDir() + "/dragon_sim_late.sock";
    unlink(path.c_str());
    endpoint_spec spec;
    spec.kind = endpoint_kind::unix_socket;
    spec.path = path;
    auto none = stream_connection::connect(spec, 0ms);
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.error.find("cannot connect to unix:" + path), std::string::npos) << none.error;

    std::atomic<int> listener{-1};
    std::thread late([&] {
        std::this_thread::sleep_for(200ms);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd, 1);
        listener = fd;
    });
    auto conn = stream_connection::connect(spec, 10s);
    late.join();
    EXPECT_TRUE(conn.ok()) << conn.error;
    close(listener);
    unlink(path.c_str());
}

TEST(dragon_sim_cli, exit_status_tells_usage_from_failure) {
    struct cli_case {
        std::string args;
        int status;
    };
    const cli_case cases[] = {
        {"", 2},
        {"fly", 2},
        {"--sector-size=1024 clock", 2},
        {"--link=tcp-listen:1 clock", 2},
        {"script /nonexistent/script.txt", 2},
        // Nothing listens there: a failure, not a usage error.
        {"--link=unix:/nonexistent/mk.sock --connect-timeout=0 clock", 1},
        {"--help", 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.args);
        const std::string cmd = std::string(DRAGON_SIM_BIN) + " " + tc.args + " >/dev/null 2>&1";
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), tc.status);
    }
}

} // namespace
} // namespace mk::sim
