// The virtual Dragon: request framing, reply parsing, time-outs and the
// script language, against a fake server on the other end of a socketpair.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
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

// These tests play the server's side of a link and check the bytes a dragon_client sends, what it
// makes of the replies, and the step language that drives it through a step_runner. In the
// fixture, reply() must put the canned answer into the socket before the client asks, since the
// client then blocks until it has read one. Afterwards sent() takes out what the client wrote,
// which also keeps it from the next case. Tests whose answers depend on the requests use a
// fake_server on its own thread. The tests at the end start the built program through the shell
// and judge its exit status and output.
bytes cat(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// These three bytes open a request and also a reply that carries data or a status. The fake server
// copies the front part of them back into its text when an escape turns out not to be one.
const bytes hdr = {0xAA, 0xFF, 0xFF};

// The server's end of a socketpair: canned replies go in before the client
// asks (the socket buffers them), and what the client sent is read after.
class dragon_sim_link : public ::testing::Test {
  protected:
    // client_ was built with conn_ before this runs, so the new connection is assigned into that
    // same object and the client finds it there. The connection takes over the first descriptor;
    // the second stays with the fixture.
    void SetUp() override {
        int fds[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        conn_ = stream_connection(fds[0], true);
        server_fd_ = fds[1];
    }
    void TearDown() override {
        // A test that has hung up already leaves -1 here, which keeps the descriptor from being
        // closed twice.
        if (server_fd_ >= 0) close(server_fd_);
    }
    // Nobody reads yet, so a canned reply has to fit in the socket's buffer or this write would
    // block the test.
    void reply(const bytes& b) {
        ASSERT_EQ(write(server_fd_, b.data(), b.size()), static_cast<ssize_t>(b.size()));
    }
    // Everything the client has sent so far.
    bytes sent() {
        bytes out;
        std::uint8_t buf[4096];
        // A wait of 0 ms makes this a look and not a wait: it takes what has already arrived and
        // returns empty when the client sent nothing, as the refusal cases need.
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
        // With -1 in place, TearDown skips the close, and poll ignores a negative descriptor, so
        // sent() stays harmless after a hang-up.
        server_fd_ = -1;
    }

    // The order of these members matters: client_ is initialised from conn_ and must come after
    // it.
    stream_connection conn_;
    int server_fd_ = -1;
    dragon_client client_{conn_, 2s};
};

TEST_F(dragon_sim_link, requests_are_framed_byte_exact) {
    const bytes sector(256, 0x42);
    struct framing_case {
        const char* name;
        bytes canned_reply;
        // Success means that the request went out and a well-formed reply came back. A status such
        // as 3 from the server still counts as success; it is part of the answer.
        std::function<bool(dragon_client&)> call; // true when the call succeeded
        bytes expected;
    };
    // After the escape come the request code, the number of parameter bytes and the parameters. A
    // sector's data is not in that number: the write gives 5, for one drive byte and four of the
    // sector number, and 256 bytes follow. In the command line the closing zero does count, so
    // "dir" has length 4.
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
        // Requests without an answer have an empty reply here. Bytes written for them would stay
        // in the socket and be taken for the next case's reply.
        if (!tc.canned_reply.empty()) reply(tc.canned_reply);
        EXPECT_TRUE(tc.call(client_));
        // Comparing as hex text makes a failure show both packets in readable form.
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
    // Four bytes are asked for instead of a full sector, which keeps the canned replies short
    // enough to read.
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
    // The clock record is a length of 6, then year, month, day, hour, minute and second. Its year
    // is one byte: 0x63 is 99 and reads as 1999, while 26 reads as 2026. The cases share one link,
    // so a canned reply must be used up by its own call, or the rest would begin the next one.
    const reply_case cases[] = {
        {"sector data", cat(hdr, {0, 1, 2, 3, 4}), sector, "status 0: 01 02 03 04"},
        {"failed read has no data", cat(hdr, {3}), sector, "status 3: "},
        {"unknown status", cat(hdr, {7}), sector, "request 23 (read sector): unexpected status 7"},
        {"text instead of a header",
         {'o', 'k', '!'},
         sector,
         "request 23 (read sector): expected the reply header 0xAA 0xFF 0xFF, got 0x6F 0x6B "
         "0x21"},
        {"clock of 31 December 1999", cat(hdr, {6, 0x63, 0x0C, 0x1F, 0x17, 0x3B, 0x3A}), clock,
         "1999-12-31 23:59:58"},
        {"clock in 2026", cat(hdr, {6, 26, 12, 22, 15, 40, 1}), clock, "2026-12-22 15:40:01"},
        {"clock record of the wrong length", cat(hdr, {5, 0, 0, 0, 0, 0, 0}), clock,
         "request 33 (read date and time): record length 5, expected 6"},
        {"keys", cat(hdr, {3, 'h', 'i', '\r'}), keys, "[hi\\r]"},
        {"no keys", cat(hdr, {0}), keys, "[]"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        reply(tc.canned_reply);
        EXPECT_EQ(tc.call(client_), tc.expected);
        // The request itself is not checked here. It is read only to empty the server's side.
        sent();
    }
}

bytes text_bytes(std::string_view t) {
    return bytes(t.begin(), t.end());
}

TEST_F(dragon_sim_link, file_requests_are_framed_byte_exact) {
    struct framing_case {
        const char* name;
        bytes canned_reply;
        std::function<bool(dragon_client&)> call; // true when the call succeeded
        bytes expected;
    };
    // The block ends in CR so that it can serve as a line too. As a line it is sent with count 4
    // and answered with 5, because the server adds an LF.
    const bytes block = {1, 2, 3, 0x0D};
    // Names travel with a closing CR that counts in the length: creating C:\A.TXT sends 1 mode
    // byte + 8 characters + CR = 10. Sizes and positions are big-endian, so 70000 goes out as 00
    // 01 11 70. Several replies hold a status other than 0, which is still a valid answer.
    const framing_case cases[] = {
        {"create: mode, then the name and CR", cat(hdr, {0, 4}),
         [](dragon_client& c) { return c.create(access_mode::write, "C:\\A.TXT").ok(); },
         cat({0xAA, 0xFF, 0xFF, 8, 10, 2}, cat(text_bytes("C:\\A.TXT"), {0x0D}))},
        {"open a directory listing of the current directory",
         cat(hdr, {0, 0}),
         [](dragon_client& c) { return c.open(access_mode::directory, "").ok(); },
         {0xAA, 0xFF, 0xFF, 9, 2, 0x81, 0x0D}},
        {"change directory: the name from offset 0",
         cat(hdr, {0, 4, 'C', ':', '\\', 0x0D}),
         [](dragon_client& c) { return c.change_dir("..").ok(); },
         {0xAA, 0xFF, 0xFF, 10, 3, '.', '.', 0x0D}},
        {"close",
         cat(hdr, {0}),
         [](dragon_client& c) { return c.close(7).ok(); },
         {0xAA, 0xFF, 0xFF, 11, 1, 7}},
        {"delete a file",
         cat(hdr, {1}),
         [](dragon_client& c) { return c.delete_file("X").ok(); },
         {0xAA, 0xFF, 0xFF, 12, 2, 'X', 0x0D}},
        {"make a directory",
         cat(hdr, {0}),
         [](dragon_client& c) { return c.make_dir("D").ok(); },
         {0xAA, 0xFF, 0xFF, 13, 2, 'D', 0x0D}},
        {"read a block: fcb and a big-endian size",
         cat(hdr, {5}),
         [](dragon_client& c) { return c.read_block(3, 0xFFFF).ok(); },
         {0xAA, 0xFF, 0xFF, 14, 3, 3, 0xFF, 0xFF}},
        {"read a line",
         cat(hdr, {0, 0, 0}),
         [](dragon_client& c) { return c.read_line(2, 80).ok(); },
         {0xAA, 0xFF, 0xFF, 15, 3, 2, 0x00, 0x50}},
        {"seek: a four-byte position",
         cat(hdr, {0}),
         [](dragon_client& c) { return c.seek(1, 0x01020304).ok(); },
         {0xAA, 0xFF, 0xFF, 16, 5, 1, 1, 2, 3, 4}},
        {"write a block: the data follows the packet", cat(hdr, {0, 0, 4}),
         [&](dragon_client& c) { return c.write_block(0, block).ok(); },
         cat({0xAA, 0xFF, 0xFF, 17, 3, 0, 0, 4}, block)},
        {"write a line", cat(hdr, {0, 0, 5}),
         [&](dragon_client& c) { return c.write_line(9, block).ok(); },
         cat({0xAA, 0xFF, 0xFF, 18, 3, 9, 0, 4}, block)},
        {"file size",
         cat(hdr, {0, 0, 0, 1, 0}),
         [](dragon_client& c) { return c.file_size(4).ok(); },
         {0xAA, 0xFF, 0xFF, 19, 1, 4}},
        {"file position",
         cat(hdr, {6}),
         [](dragon_client& c) { return c.file_position(4).ok(); },
         {0xAA, 0xFF, 0xFF, 20, 1, 4}},
        {"end of file",
         cat(hdr, {5}),
         [](dragon_client& c) { return c.end_of_file(4).ok(); },
         {0xAA, 0xFF, 0xFF, 25, 1, 4}},
        {"set the file size",
         cat(hdr, {0}),
         [](dragon_client& c) { return c.set_file_size(4, 70000).ok(); },
         {0xAA, 0xFF, 0xFF, 26, 5, 4, 0x00, 0x01, 0x11, 0x70}},
        {"delete a directory",
         cat(hdr, {0}),
         [](dragon_client& c) { return c.delete_dir("D").ok(); },
         {0xAA, 0xFF, 0xFF, 27, 2, 'D', 0x0D}},
        {"read a directory entry",
         cat(hdr, {5}),
         [](dragon_client& c) { return c.read_dir_entry(0, 258).ok(); },
         {0xAA, 0xFF, 0xFF, 28, 3, 0, 0x01, 0x02}},
        {"input ready",
         cat(hdr, {7}),
         [](dragon_client& c) { return c.input_ready(1).ok(); },
         {0xAA, 0xFF, 0xFF, 31, 1, 1}},
        {"serial settings, no reply",
         {},
         [](dragon_client& c) { return c.set_serial(1, 6, 8, 0, 1).ok(); },
         {0xAA, 0xFF, 0xFF, 32, 5, 1, 6, 8, 0, 1}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        if (!tc.canned_reply.empty()) reply(tc.canned_reply);
        EXPECT_TRUE(tc.call(client_));
        EXPECT_EQ(to_hex(sent()), to_hex(tc.expected));
    }

    // Names that cannot be sent are refused before anything goes out.
    const std::string longest(253, 'N');
    struct refused_case {
        const char* name;
        std::function<std::string(dragon_client&)> call;
        std::string error;
    };
    // The length byte reaches 255, and a create needs one byte for the mode and one for the CR,
    // which leaves 253 for the name. A CR inside a name would end it early, and a block's count
    // has 16 bits, so 65536 cannot be written in it.
    const refused_case refused[] = {
        {"a CR inside the name", [](dragon_client& c) { return c.delete_file("A\rB").error; },
         "request 12 (delete file): a name cannot contain a CR or a zero byte"},
        {"one byte too long for create",
         [&](dragon_client& c) { return c.create(2, longest + "N").error; },
         "request 8 (create file): name of 254 bytes; at most 253 fit in the packet"},
        {"a write block over 65535 bytes",
         [](dragon_client& c) { return c.write_block(0, bytes(65536)).error; },
         "request 17 (write block): 65536 bytes; a block holds at most 65535"},
    };
    for (const auto& tc : refused) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(tc.call(client_), tc.error);
        // A refusal must come before the first byte goes out. Half a packet on the link would make
        // the server take what follows as its parameters.
        EXPECT_TRUE(sent().empty());
    }
}

TEST_F(dragon_sim_link, file_replies_are_parsed_or_rejected_with_a_reason) {
    struct reply_case {
        const char* name;
        bytes canned_reply;
        std::function<std::string(dragon_client&)> call; // what came back, or the error
        std::string expected;
    };
    // The fcb is the server's number for the open file. It comes only with status 0; after a
    // failure the client must not wait for it, and it reads as 0.
    auto open = [](dragon_client& c) {
        auto r = c.open(access_mode::read, "F");
        return r.ok() ? "status " + std::to_string(r.value.status) + " fcb " +
                            std::to_string(r.value.fcb)
                      : r.error;
    };
    // This wraps a request that answers with a name into the form the table wants. The inner
    // lambda keeps f by copy, since the parameter is gone once this one has returned.
    auto named = [](std::function<result<name_reply>(dragon_client&)> f) {
        return [f](dragon_client& c) {
            auto r = f(c);
            return r.ok() ? "status " + std::to_string(r.value.status) + " [" + r.value.name + "]"
                          : r.error;
        };
    };
    auto cd = named([](dragon_client& c) { return c.change_dir(""); });
    auto entry = named([](dragon_client& c) { return c.read_dir_entry(0, 0); });
    // The request is for 4 bytes, which is what makes the reply with a count of 5 an error while a
    // count of 2 is a short last block.
    auto block = [](dragon_client& c) {
        auto r = c.read_block(0, 4);
        return r.ok() ? "status " + std::to_string(r.value.status) + ": " + to_hex(r.value.data)
                      : r.error;
    };
    auto written = [](dragon_client& c) {
        auto r = c.write_line(0, bytes{'a', 'b', 'c', 0x0D});
        return r.ok() ? "status " + std::to_string(r.value.status) + " count " +
                            std::to_string(r.value.count)
                      : r.error;
    };
    auto size = [](dragon_client& c) {
        auto r = c.file_size(0);
        return r.ok() ? "status " + std::to_string(r.value.status) + " size " +
                            std::to_string(r.value.value)
                      : r.error;
    };
    // Which statuses are accepted depends on the request: 5 means no more entries to a directory
    // read, but it is an error in the answer to an open. The size 01 00 00 02 is 16777218 and
    // would come out as 2 if only 16 bits were kept.
    const reply_case cases[] = {
        {"open", cat(hdr, {0, 9}), open, "status 0 fcb 9"},
        {"failed open has no fcb", cat(hdr, {1}), open, "status 1 fcb 0"},
        {"open cannot answer end of file", cat(hdr, {5}), open,
         "request 9 (open): unexpected status 5"},
        {"current directory, CR cut off", cat(hdr, {0, 4, 'C', ':', '\\', 0x0D}), cd,
         "status 0 [C:\\]"},
        {"failed change of directory", cat(hdr, {1}), cd, "status 1 []"},
        {"entry name without its CR", cat(hdr, {0, 2, 'A', 'B'}), entry,
         "request 28 (read directory entry): name does not end in CR"},
        {"entry of length 0", cat(hdr, {0, 0}), entry,
         "request 28 (read directory entry): name of length 0 (no CR)"},
        {"no more entries", cat(hdr, {5}), entry, "status 5 []"},
        {"a short last block", cat(hdr, {0, 0, 2, 'h', 'i'}), block, "status 0: 68 69"},
        {"more bytes than asked for", cat(hdr, {0, 0, 5}), block,
         "request 14 (read block): count 5 for a request of 4 bytes"},
        {"no buffer", cat(hdr, {2}), block, "status 2: "},
        {"a line write counts the added LF", cat(hdr, {0, 0, 5}), written, "status 0 count 5"},
        {"write error has no count", cat(hdr, {4}), written, "status 4 count 0"},
        {"size above 16 bits", cat(hdr, {0, 0x01, 0x00, 0x00, 0x02}), size,
         "status 0 size 16777218"},
        {"no size for a directory", cat(hdr, {6}), size, "status 6 size 0"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        reply(tc.canned_reply);
        EXPECT_EQ(tc.call(client_), tc.expected);
        sent();
    }
}

// The steps over canned replies: every request they send and what they make
// of the answers.
TEST_F(dragon_sim_link, file_steps_drive_the_requests) {
    const std::string dir = ::testing::TempDir();
    const std::string got_file = dir + "/dragon_sim_got.bin";
    const std::string put_file = dir + "/dragon_sim_put.bin";
    const std::string empty_file = dir + "/dragon_sim_empty.bin";
    std::ofstream(put_file, std::ios::binary) << "0123456789";
    std::ofstream(empty_file, std::ios::binary).close();
    // A copy from an earlier run would let the last check pass even if the first get had written
    // nothing.
    std::remove(got_file.c_str());
    struct step_case {
        std::string line;
        bytes canned_reply;
        std::string sent_hex;
        std::string output_or_error;
    };
    // The order of the cases matters: the first get makes the local copy, and the later ones to
    // the same file fail and must leave it alone. A get with blocks of 4 reads 4 bytes, then 1,
    // and ends only at status 5, not at the short block; then it closes the file. A put of 10
    // bytes in blocks of 6 sends 6 and 4. Once a file has been opened, its close is sent even
    // after an error.
    const step_case cases[] = {
        {"get C:\\X.TXT " + got_file + " --block=4",
         cat(cat(cat(cat(hdr, {0, 3}), cat(hdr, {0, 0, 4, 'a', 'b', 'c', 'd'})),
                 cat(cat(hdr, {0, 0, 1, 'e'}), cat(hdr, {5}))),
             cat(hdr, {0})),
         "aa ff ff 09 0a 01 43 3a 5c 58 2e 54 58 54 0d "
         "aa ff ff 0e 03 03 00 04 aa ff ff 0e 03 03 00 04 aa ff ff 0e 03 03 00 04 "
         "aa ff ff 0b 01 03",
         "get C:\\X.TXT -> " + got_file + ": 5 bytes"},
        {"get C:\\X.TXT - --block=4",
         cat(cat(cat(cat(hdr, {0, 3}), cat(hdr, {0, 0, 4, 'a', 'b', 'c', 'd'})),
                 cat(cat(hdr, {0, 0, 1, 'e'}), cat(hdr, {5}))),
             cat(hdr, {0})),
         "aa ff ff 09 0a 01 43 3a 5c 58 2e 54 58 54 0d "
         "aa ff ff 0e 03 03 00 04 aa ff ff 0e 03 03 00 04 aa ff ff 0e 03 03 00 04 "
         "aa ff ff 0b 01 03",
         "abcde"},
        // Cut off part-way: the copy got before stays as it was.
        {"get C:\\X.TXT " + got_file + " --block=4",
         cat(cat(cat(hdr, {0, 3}), cat(hdr, {0, 0, 2, 'x', 'y'})),
             cat(cat(hdr, {3}), cat(hdr, {0}))),
         "aa ff ff 09 0a 01 43 3a 5c 58 2e 54 58 54 0d "
         "aa ff ff 0e 03 03 00 04 aa ff ff 0e 03 03 00 04 aa ff ff 0b 01 03",
         "get C:\\X.TXT: read error (status 3)"},
        {"run 'ls -l'",
         {},
         "aa ff ff 15 06 6c 73 20 2d 6c 00",
         "run: sent to the PC (its output shows on the PC's screen)\n"},
        {"get C:\\NOPE.TXT " + got_file, cat(hdr, {1}),
         "aa ff ff 09 0d 01 43 3a 5c 4e 4f 50 45 2e 54 58 54 0d",
         "get C:\\NOPE.TXT: no such file (status 1)"},
        {"put " + put_file + " Y --block=6",
         cat(cat(cat(hdr, {0, 2}), cat(hdr, {0, 0, 6})), cat(cat(hdr, {0, 0, 4}), cat(hdr, {0}))),
         "aa ff ff 08 03 02 59 0d aa ff ff 11 03 02 00 06 30 31 32 33 34 35 "
         "aa ff ff 11 03 02 00 04 36 37 38 39 aa ff ff 0b 01 02",
         put_file + " -> Y: 10 bytes"},
        {"put " + put_file + " Y", cat(cat(hdr, {0, 2}), cat(cat(hdr, {0, 0, 9}), cat(hdr, {0}))),
         "aa ff ff 08 03 02 59 0d aa ff ff 11 03 02 00 0a 30 31 32 33 34 35 36 37 38 39 "
         "aa ff ff 0b 01 02",
         "put Y: the server wrote 9 of 10 bytes"},
        // The server refuses a block of 0 bytes: an empty file is created and closed.
        {"put " + empty_file + " E", cat(cat(hdr, {0, 1}), cat(hdr, {0})),
         "aa ff ff 08 03 02 45 0d aa ff ff 0b 01 01", empty_file + " -> E: 0 bytes"},
        // The names first, the listing closed, then each entry's size.
        {"dir",
         cat(cat(cat(cat(hdr, {0, 1}), cat(hdr, {0, 2, 'A', 0x0D})),
                 cat(cat(hdr, {5}), cat(hdr, {0}))),
             cat(cat(cat(hdr, {0, 2}), cat(hdr, {0, 0, 0, 0, 5})), cat(hdr, {0}))),
         "aa ff ff 09 02 81 0d aa ff ff 1c 03 01 00 00 aa ff ff 1c 03 01 00 01 aa ff ff 0b 01 01 "
         "aa ff ff 09 03 01 41 0d aa ff ff 13 01 02 aa ff ff 0b 01 02",
         "         5  A\n"},
        {"dir Q:", cat(hdr, {1}), "aa ff ff 09 04 81 51 3a 0d",
         "dir Q:: no such directory (status 1)"},
        {"type T",
         cat(cat(cat(hdr, {0, 0}), cat(hdr, {0, 0, 4, 'a', 'b', 0x0D, 0x0A})),
             cat(cat(hdr, {0, 0, 2, 'c', 'd'}), cat(cat(hdr, {5}), cat(hdr, {0})))),
         "aa ff ff 09 03 01 54 0d aa ff ff 0f 03 00 01 00 aa ff ff 0f 03 00 01 00 "
         "aa ff ff 0f 03 00 01 00 aa ff ff 0b 01 00",
         "ab\ncd\n"},
        {"rmdir D", cat(hdr, {1}), "aa ff ff 1b 02 44 0d",
         "rmdir D: cannot remove the directory (status 1)"},
        {"serial-write hi", {}, "", "serial-write: no serial port open (serial-open N first)"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.line);
        auto words = split_words(tc.line);
        ASSERT_TRUE(words.ok());
        auto s = parse_step(words.value);
        ASSERT_TRUE(s.ok()) << s.error;
        if (!tc.canned_reply.empty()) reply(tc.canned_reply);
        std::ostringstream out;
        // A new runner for each case keeps an open serial port from carrying over, which the
        // serial-write case at the end depends on.
        step_runner runner(client_, out, 256);
        auto r = runner.run(s.value);
        // Rates vary: compare what comes before them.
        std::string shown = r.ok() ? out.str() : r.error;
        // The six characters kept are " bytes", so "5 bytes in ..." becomes "5 bytes", and the
        // time and rate behind it are left out of the comparison.
        if (const auto in = shown.find(" bytes in "); in != std::string::npos)
            shown = shown.substr(0, in + 6);
        EXPECT_EQ(shown, tc.output_or_error);
        EXPECT_EQ(to_hex(sent()), tc.sent_hex);
    }
    // The third and fifth cases both aimed at this file and failed, one after two bytes had
    // arrived and one before the server's file was open.
    std::ifstream back(got_file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(back)), {}), "abcde")
        << "the failed get must not have touched the earlier copy";
    // A get writes to a name made from the target's and a further suffix, and moves it into place
    // at the end. A failed get has to remove that file as well.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().string().find("dragon_sim_got.bin."), std::string::npos)
            << "a copy in the making was left: " << e.path();
}

// dir lists the names sorted without regard to case, each with its size
// or <DIR> (a name that opens neither way shows ?); . and .. only with
// --all, and they are never opened then either way but as directories.
TEST_F(dragon_sim_link, dir_lists_sorted_with_sizes) {
    // One directory entry as the server sends it: status 0, a length that counts the CR, the name
    // and the CR. For "A.BIN" the length is 6.
    const auto name = [](std::string n) {
        bytes b = cat(hdr, {0, static_cast<std::uint8_t>(n.size() + 1)});
        b.insert(b.end(), n.begin(), n.end());
        b.push_back(0x0D);
        return b;
    };
    // The names come unsorted on purpose: by plain byte values SUB would stand before b.txt, but
    // without regard to case it comes last. The 5 ends the listing and the final 0 answers its
    // close.
    const bytes listing = cat(
        cat(cat(cat(hdr, {0, 1}), name(".")), cat(name(".."), name("b.txt"))),
        cat(cat(name("A.BIN"), name("SUB")), cat(cat(name("dev"), cat(hdr, {5})), cat(hdr, {0}))));
    const bytes not_file = cat(hdr, {1});                          // open read refused
    const bytes dir_opened = cat(cat(hdr, {0, 2}), cat(hdr, {0})); // open as listing, close
    // The three replies that size one file: opened with fcb 2, its size in four big-endian bytes,
    // and closed.
    const auto sized = [&](std::uint32_t n) {
        return cat(
            cat(cat(hdr, {0, 2}),
                cat(hdr, {0, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                          static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)})),
            cat(hdr, {0}));
    };
    struct dir_case {
        const char* line;
        bytes replies; // after the listing, in the order the entries are sized
        const char* output;
    };
    // The replies follow the sorted order, not the listing's, since the entries are sized after
    // sorting. For dev both ways of opening are refused, which gives the question mark. SUB is
    // refused as a file but opens as a listing, which gives <DIR>.
    const dir_case cases[] = {
        {"dir C:\\D",
         cat(cat(sized(12), sized(70000)),
             cat(cat(not_file, cat(hdr, {1})), cat(not_file, dir_opened))),
         "        12  A.BIN\n"
         "     70000  b.txt\n"
         "         ?  dev\n"
         "     <DIR>  SUB\n"},
        {"dir --all C:\\D",
         cat(cat(cat(not_file, dir_opened), cat(not_file, dir_opened)),
             cat(cat(sized(12), sized(70000)),
                 cat(cat(not_file, cat(hdr, {1})), cat(not_file, dir_opened)))),
         "     <DIR>  .\n"
         "     <DIR>  ..\n"
         "        12  A.BIN\n"
         "     70000  b.txt\n"
         "         ?  dev\n"
         "     <DIR>  SUB\n"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.line);
        auto words = split_words(tc.line);
        ASSERT_TRUE(words.ok());
        auto st = parse_step(words.value);
        ASSERT_TRUE(st.ok()) << st.error;
        reply(cat(listing, tc.replies));
        std::ostringstream out;
        step_runner runner(client_, out, 256);
        auto r = runner.run(st.value);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(out.str(), tc.output);
        // Each entry is named beneath the listed directory.
        const bytes wire = sent();
        const std::string text(wire.begin(), wire.end());
        EXPECT_NE(text.find("C:\\D\\A.BIN\r"), std::string::npos);
        EXPECT_NE(text.find("C:\\D\\SUB\r"), std::string::npos);
        // Without --all the entry for the directory itself must not even be opened, so its name
        // may appear in the traffic only when the option was given.
        EXPECT_EQ(text.find("C:\\D\\.\r") != std::string::npos,
                  std::string(tc.line).find("--all") != std::string::npos);
    }
}

// read-sector to '-': sixteen bytes a row in hex, and the same bytes as
// ASCII beside them; a short last row keeps the column in line.
TEST_F(dragon_sim_link, read_sector_to_standard_output_shows_hex_and_ascii) {
    // Twenty bytes make one full row and a row of four. The zero, 0x7F, 0xAA and the CR are not
    // printable and show as dots, while the blank and the tilde show as themselves.
    bytes sector = {'h', 'e', 'l', 'l',  'o',  ',',  ' ', 's', 'e',  'c',
                    't', 'o', 'r', 0x00, 0x7F, 0xAA, '~', ' ', 0x0D, '!'};
    reply(cat(cat(hdr, {0}), sector));
    auto st = parse_step(std::vector<std::string>{"read-sector", "0", "5", "-"});
    ASSERT_TRUE(st.ok()) << st.error;
    std::ostringstream out;
    // The runner reads as many bytes as its sector size says, so this must match the length of the
    // canned data.
    step_runner runner(client_, out, static_cast<std::uint16_t>(sector.size()));
    auto r = runner.run(st.value);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(out.str(),
              "0000  68 65 6c 6c 6f 2c 20 73 65 63 74 6f 72 00 7f aa  |hello, sector...|\n"
              "0010  7e 20 0d 21                                      |~ .!|\n");
}

// draw asks for text mode again whatever stops it: here a pixel read that
// gets no reply, as when the server's banner holds the link.
TEST_F(dragon_sim_link, draw_returns_to_text_when_a_reply_does_not_come) {
    // No reply is put in the socket here. The short time-out makes the pixel read give up in 50 ms
    // instead of the fixture's 2 seconds.
    client_.set_reply_timeout(50ms);
    auto st = parse_step(std::vector<std::string>{"draw"});
    ASSERT_TRUE(st.ok()) << st.error;
    std::ostringstream out;
    step_runner runner(client_, out, 256);
    auto r = runner.run(st.value);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error.find("request 7 (read pixel): no reply within 0.05 s"), std::string::npos)
        << r.error;
    const bytes wire = sent();
    // The packet is the escape, request 0, one parameter byte and the mode itself.
    const bytes mode_0 = {0xAA, 0xFF, 0xFF, 0x00, 0x01, 0x00};
    // This must hold before the lines below step back from the end of the traffic. mode_21 has the
    // same six bytes of length, so it covers that comparison too.
    ASSERT_GE(wire.size(), mode_0.size());
    EXPECT_TRUE(std::equal(mode_0.begin(), mode_0.end(), wire.end() - mode_0.size()))
        << "the last request is mode 0: " << to_hex(wire);
    const bytes mode_21 = {0xAA, 0xFF, 0xFF, 0x00, 0x01, 21};
    EXPECT_TRUE(std::equal(mode_21.begin(), mode_21.end(), wire.begin())) << "it began in mode 21";
}

TEST_F(dragon_sim_link, serial_steps_keep_the_port_between_steps) {
    auto script = parse_script("serial-config 1 6 8 0 1\n"
                               "serial-open 1\n"
                               "serial-write \"hello\\r\"\n"
                               "serial-read-line 80\n"
                               "serial-read 2\n"
                               "serial-close\n"
                               "serial-close\n");
    ASSERT_TRUE(script.ok()) << script.error;
    // The replies answer the open (handle 5), the write, the line, the block and the first close.
    // serial-config gets none, and the second close is refused before anything is sent.
    reply(cat(cat(cat(hdr, {0, 5}), cat(hdr, {0, 0, 6})),
              cat(cat(hdr, {0, 0, 5, 'a', 'b', 'c', 0x0D, 0x0A}),
                  cat(cat(hdr, {0, 0, 2, 'x', 'y'}), cat(hdr, {0})))));
    std::ostringstream out;
    step_runner runner(client_, out, 256);
    auto r = runner.run_script(script.value);
    ASSERT_FALSE(r.ok());
    // The line number and the step's text come from the script runner, and the rest is the step's
    // own message, which is why the name appears twice.
    EXPECT_EQ(r.error,
              "line 7 (serial-close): serial-close: no serial port open (serial-open N first)");
    EXPECT_EQ(out.str(), "COM1: open (handle 5)\n"
                         "sent 6 bytes\n"
                         "5 bytes: \"abc\\r\\n\"\n"
                         "2 bytes: \"xy\"\n");
    // The port is opened like a file, under the name COM1: with mode 3. The later packets carry
    // its handle 5, and the write has a count of 6 for "hello" and its CR.
    EXPECT_EQ(to_hex(sent()), "aa ff ff 20 05 01 06 08 00 01 "
                              "aa ff ff 09 07 03 43 4f 4d 31 3a 0d "
                              "aa ff ff 11 03 05 00 06 68 65 6c 6c 6f 0d "
                              "aa ff ff 0f 03 05 00 50 "
                              "aa ff ff 0e 03 05 00 02 "
                              "aa ff ff 0b 01 05");
}

TEST_F(dragon_sim_link, silent_server_times_out_and_closed_link_is_reported) {
    // The time-outs in this test really elapse, so they are kept short. The value also appears in
    // the messages, as 0.05 s.
    client_.set_reply_timeout(50ms);
    auto r = client_.read_sector(0, 0, 256);
    ASSERT_FALSE(r.ok());
    // What holds a server that says nothing, and how to wait for it.
    EXPECT_EQ(r.error,
              "request 23 (read sector): no reply within 0.05 s: the server may be "
              "waiting on its start-up banner (for a key at the PC) or on a menu or dialog "
              "open on the PC; --timeout SECONDS waits longer");
    // A read of a block or a line may be of a serial port, which waits for
    // its device; a packet step's request is not known to the client.
    const auto line = client_.read_line(1, 10);
    ASSERT_FALSE(line.ok());
    EXPECT_NE(line.error.find("request 15 (read line): no reply within 0.05 s: "),
              std::string::npos)
        << line.error;
    EXPECT_NE(line.error.find(", or on a serial device that sends nothing; --timeout SECONDS"),
              std::string::npos)
        << line.error;
    // A raw packet gives the client no request to name when the reply is read later, so its
    // message has to allow for a serial device as well.
    ASSERT_TRUE(client_.send_packet(48, {}).ok());
    const auto raw = client_.read_reply(2);
    ASSERT_FALSE(raw.ok());
    EXPECT_NE(raw.error.find("a serial device that sends nothing"), std::string::npos) << raw.error;
    sent();
    // A reply cut off after the status byte is a time-out too, not a short sector.
    reply(cat(hdr, {0, 1, 2}));
    EXPECT_FALSE(client_.read_sector(0, 0, 256).ok());
    // A reply that does not come leaves the link usable. Only the hang-up below marks it as
    // closed, which is how a caller tells a busy server from one that has gone.
    EXPECT_FALSE(client_.link_closed());

    hang_up();
    auto k = client_.keyboard();
    ASSERT_FALSE(k.ok());
    EXPECT_TRUE(client_.link_closed());
    EXPECT_NE(k.error.find("closed"), std::string::npos) << k.error;
}

// A --sector-size unlike the server's shows as a sector that stops short,
// runs over, or (for a write) a reply that never comes: each says so.
TEST_F(dragon_sim_link, a_sector_size_unlike_the_servers_is_named) {
    client_.set_reply_timeout(50ms);
    // Two data bytes arrive for a sector of four. Since the status did come, the fault cannot be a
    // silent server, and the message asks about the sector size instead.
    reply(cat(hdr, {0, 1, 2}));
    auto short_sector = client_.read_sector(0, 0, 4);
    ASSERT_FALSE(short_sector.ok());
    EXPECT_EQ(short_sector.error, "request 23 (read sector): the sector's data stopped short of 4 "
                                  "bytes; is --sector-size (4) the server's sector size?");
    const bytes data = {1, 2, 3, 4};
    // A server with larger sectors would still be waiting for the rest of the data and send no
    // reply, so a write can notice the difference only as a time-out.
    auto write = client_.write_sector(0, 0, data);
    ASSERT_FALSE(write.ok());
    EXPECT_NE(write.error.find("no reply within 0.05 s"), std::string::npos) << write.error;
    EXPECT_NE(write.error.find("; or --sector-size (4) is smaller than the server's sector size"),
              std::string::npos)
        << write.error;
    sent();
    // Six bytes come for a sector of four. The two left over would be read as the start of the
    // next reply, so the client has to look for them now.
    reply(cat(hdr, {0, 1, 2, 3, 4, 5, 6}));
    auto long_sector = client_.read_sector(0, 0, 4);
    ASSERT_FALSE(long_sector.ok());
    EXPECT_EQ(long_sector.error, "request 23 (read sector): more data came than 4 bytes; is "
                                 "--sector-size (4) the server's sector size?");
}

TEST_F(dragon_sim_link, text_never_forms_the_packet_escape) {
    struct text_case {
        const char* name;
        std::vector<bytes> chunks; // sent in order; empty chunk means "send a packet"
        bool last_refused;
    };
    // What counts is the byte sequence on the link, not how the text was cut into calls: AA FF in
    // one call and FF in the next still make an escape. A packet in between breaks the sequence.
    // In AA FF AA 41 the second AA starts a new match, which the 41 then ends.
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
        // The client remembers the end of the text it has sent, so each case needs a new one. The
        // connection below it can be shared.
        dragon_client fresh(conn_, 1s);
        bool refused = false;
        bytes last_sent;
        for (const auto& chunk : tc.chunks) {
            // This empties the socket before each chunk, so that last_sent holds the bytes of the
            // last chunk alone.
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
    // The thread starts inside the initialiser list and uses the other members at once. Members
    // are initialised in the order of their declaration, so thread_ has to stay the last one
    // declared.
    fake_server(int fd, std::size_t sector_size, std::vector<bytes> key_replies,
                std::map<std::uint32_t, bytes> sectors = {})
        : disk(std::move(sectors)), fd_(fd), sector_size_(sector_size),
          key_replies_(std::move(key_replies)), thread_([this] { serve(); }) {}
    // The join waits until the thread has ended, which takes a client that closes its end or a
    // used-up key queue. A test must therefore let the client's connection go first, or this
    // blocks for good.
    ~fake_server() { finish(); }
    // Waits for the server to hang up; disk and text may be read afterwards.
    void finish() {
        // After the first join the thread is no longer joinable, so a test may call this itself
        // and the destructor may call it again.
        if (thread_.joinable()) thread_.join();
    }

    // The server's thread writes disk and text without a lock. A test may read them only after
    // finish(), whose join makes the thread's writes visible.
    std::map<std::uint32_t, bytes> disk;
    bytes text;

  private:
    // read may return fewer bytes than asked for, so this goes on until it has n. A closed link or
    // an error gives false, and n = 0 gives true without reading, which serves requests that have
    // no parameters.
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
        // A length byte is at most 255, so the parameters fit. The zeros let the lines below look
        // at fixed places even when a request sent fewer bytes.
        bytes p(256, 0);
        if (!get(p.data(), head[1])) return false;
        // This is taken from every request, but it means a sector number only for 23 and 24, where
        // a drive byte stands before it.
        const std::uint32_t lsn = (p[1] << 24) | (p[2] << 16) | (p[3] << 8) | p[4];
        switch (head[0]) {
        case 23:
            // A sector that was never written reads as zeros, which the disk test uses to get a
            // mismatch.
            if (!disk.contains(lsn)) disk[lsn] = bytes(sector_size_, 0);
            put(p[0] == 0 ? cat(cat(hdr, {0}), disk[lsn]) : cat(hdr, {3}));
            break;
        case 24: {
            bytes data(sector_size_);
            // The data is read before the drive is looked at. If a write to a wrong drive left it
            // in the stream, the serve loop would take it for text.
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
            // The key is the pair of big-endian coordinates x and y, and the fifth byte is the
            // colour.
            pixels_[{p[0] << 8 | p[1], p[2] << 8 | p[3]}] = p[4];
            break;
        case 7:
            // A pixel that was never set is created as 0 by the map and answered as colour 0.
            put(cat(hdr, {1, pixels_[{p[0] << 8 | p[1], p[2] << 8 | p[3]}]}));
            break;
        // The file server: the current directory is C:\ and holds two files.
        case 10:
            put(cat(hdr, {0, 4, 'C', ':', '\\', '\r'}));
            break;
        case 9:
            put(cat(hdr, {0, 0}));
            break;
        case 11:
            put(cat(hdr, {0}));
            break;
        case 28: {
            static const char* const entries[] = {".", "..", "A.TXT", "B.BIN"};
            // The index follows the fcb as a big-endian word. Numbers 0 to 3 give a name, and 4 or
            // more gives status 5, the end of the listing.
            const unsigned n = (p[1] << 8) | p[2];
            if (n >= 4) {
                put(cat(hdr, {5}));
                break;
            }
            const std::string name = entries[n];
            bytes reply = cat(hdr, {0, static_cast<std::uint8_t>(name.size() + 1)});
            reply.insert(reply.end(), name.begin(), name.end());
            reply.push_back('\r');
            put(reply);
            break;
        }
        case 51:
            // An empty entry in the queue is a reply of no keys. Only a request after the last
            // entry makes the server hang up, and that is how a test ends a client that asks for
            // keys again and again.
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
            // The third escape byte has arrived, so the next bytes are a request. The state goes
            // back to 0 first, because text may follow directly after it.
            if (state == 2 && b == 0xFF) {
                state = 0;
                if (!request()) break;
                continue;
            }
            if (b == 0xAA) {
                // A new AA ends the match so far, and the bytes held back were text. With AA AA FF
                // the first AA goes to the text and the second one starts again at state 1.
                if (state) text.insert(text.end(), hdr.begin(), hdr.begin() + state);
                state = 1;
            } else if (state == 1 && b == 0xFF) {
                state = 2;
            } else {
                // The byte did not continue the escape. The held bytes equal the first `state`
                // bytes of the header, so they are copied from there before the byte itself; in
                // state 0 nothing is copied.
                text.insert(text.end(), hdr.begin(), hdr.begin() + state);
                text.push_back(b);
                state = 0;
            }
        }
        // The close is what the client sees as the server hanging up. It happens here for both
        // ways out of the loop, and the thread owns this descriptor.
        close(fd_);
    }

    int fd_;
    std::size_t sector_size_;
    std::vector<bytes> key_replies_;
    // The index of the next reply to request 51. It equals the size of the queue once the replies
    // are used up.
    std::size_t next_keys_ = 0;
    std::map<std::pair<int, int>, std::uint8_t> pixels_;
    std::thread thread_;
};

// The two descriptors are not closed here: the client's goes to a stream_connection that owns it,
// and the server's is closed by the fake server's thread. The check is an EXPECT because
// googletest's ASSERT macros cannot be used in a constructor.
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
    // The file has 13 bytes for a sector of 16. Writing and comparing must treat the missing three
    // as zeros.
    std::ofstream(pattern_file, std::ios::binary) << "hello, sector";
    // The server is declared outside the inner block, so the client's connection closes first and
    // the server's thread can end before it is joined.
    fake_server server(fds.server, sector_size, {});
    {
        stream_connection conn(fds.client, true);
        dragon_client client(conn, 2s);
        std::ostringstream out;
        step_runner runner(client, out, sector_size);
        // The script is meant to fail on its last line, which shows both that the three before it
        // passed and that a mismatch is reported with its place.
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
        // The explicit length keeps the zeros in the string. Without it the text would end at the
        // first of them and be 13 characters long.
        EXPECT_EQ(content, std::string("hello, sector\0\0\0", sector_size));

        // The failed script did not harm the link, so the same client goes on. The fake server has
        // drive 0 alone and answers status 4 for drive 1, which is a valid reply and not an error
        // of the call.
        auto bad_drive = client.write_sector(1, 0, bytes(sector_size, 1));
        ASSERT_TRUE(bad_drive.ok());
        EXPECT_EQ(bad_drive.value, reply_status::write_failed);
    }
}

TEST(dragon_sim_demo, plays_through_restores_the_sector_and_echoes_keys) {
    constexpr std::size_t sector_size = 256;
    socket_pair fds;
    const bytes original(sector_size, 0x6D);
    std::ostringstream log;
    result<done> r;
    {
        // The demo gets no keys, then "hi" with Enter, then Esc, and its fourth request makes the
        // server hang up. Sector 1023 starts with known contents, so the test can tell whether the
        // demo put them back after its disk test.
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
        // The sent text and the disk belong to the server's thread until it has ended, so this
        // must come before the checks below.
        server.finish();
        const std::string shown(server.text.begin(), server.text.end());
        EXPECT_NE(shown.find("Mi-Korda: hello from a virtual Dragon"), std::string::npos);
        EXPECT_NE(shown.find("1999-12-31 23:59:58"), std::string::npos);
        // The CR is echoed as CR LF, and the Esc is shown by its hex code instead of being sent as
        // a control byte.
        EXPECT_NE(shown.find("hi\r\n<1b>"), std::string::npos) << "typed keys are echoed";
        EXPECT_EQ(server.disk[1023], original) << "the demo puts the sector back";
    }
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_NE(log.str().find("disk test passed"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("current directory C:\\"), std::string::npos) << log.str();
    // The fake directory lists four names, but the dots for the directory and its parent are not
    // counted.
    EXPECT_NE(log.str().find("2 entries in the directory"), std::string::npos) << log.str();
    // The demo runs until the server goes away, so a closed link is its normal end and the result
    // above is a success.
    EXPECT_NE(log.str().find("the server closed the link"), std::string::npos) << log.str();
}

TEST(dragon_sim_text, escapes_decode_to_bytes) {
    struct escape_case {
        const char* in;
        const char* hex_or_error;
    };
    // \x takes at most two hex digits: \x7z is 07 followed by z, and \x1bA is 1b followed by A,
    // although A is a hex digit too. With none at all it is an error.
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
    // A word may hold several bytes, carry a 0x in front, or be a single digit. "ff01" gives two
    // bytes and "7" gives 07, but the odd count in "abc" leaves no way to tell where the bytes
    // divide, so it is refused.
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
    // A bare number is a port on this machine, and a name with a port is taken as TCP. A plain
    // path stays without a prefix. tcp-listen has a message of its own because it is valid for the
    // server and wrong only at this end.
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
    // Comments and blank lines give no step but still count as lines, so the number matches what
    // an editor shows.
    EXPECT_EQ(s.value[0].line_no, 3u);
    // The escaped quotes belong to the text, while the comment after the closing quote does not.
    EXPECT_EQ(to_escaped(std::get<text_step>(s.value[0].action).bytes),
              "Hello \\\"Dragon\\\"\\r\\n");
    // This line of the script ends in CR LF; the CR must not stick to the option, or its value
    // would not be a number.
    const auto& p = std::get<packet_step>(s.value[1].action);
    EXPECT_EQ(p.code, 48);
    EXPECT_TRUE(p.read_reply);
    EXPECT_EQ(p.reply_bytes, 2u);
    // Single quotes switch the escapes off: the backslash and t in c:\temp stay two characters and
    // do not become a tab.
    EXPECT_EQ(std::get<run_step>(s.value[2].action).line, "dir c:\\temp");
    EXPECT_EQ(*std::get<keys_step>(s.value[3].action).expected, (bytes{0x41, 0x0D}));

    struct bad_case {
        const char* script;
        const char* error;
    };
    // One bad line fails the whole script at parsing, before a step could run. Columns count from
    // 1, so the open quote after "text" and a blank is at column 6.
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

// A parsed file or serial step in a few words, for comparing.
struct step_words {
    // The brackets make an empty path visible: "dir []" is a listing of the current directory.
    std::string operator()(const dir_step& d) {
        return std::string(d.all ? "dir all [" : "dir [") + d.path + "]";
    }
    std::string operator()(const cd_step& d) { return "cd [" + d.path + "]"; }
    // The DOS name and the local file are printed with labels because get and put take them in
    // opposite order on the command line.
    std::string operator()(const transfer_step& t) {
        return std::string(t.direction == transfer_direction::get ? "get" : "put") + " dos [" +
               t.dos_name + "] local [" + t.local_path + "] block " + std::to_string(t.block);
    }
    std::string operator()(const type_step& t) { return "type [" + t.dos_name + "]"; }
    std::string operator()(const name_step& n) {
        // Names other than the first two fall through to delete_file, so a new action would show
        // up under that name until it gets a branch.
        const char* a = n.action == name_action::make_dir     ? "make_dir"
                        : n.action == name_action::remove_dir ? "remove_dir"
                                                              : "delete_file";
        return std::string(a) + " [" + n.dos_name + "]";
    }
    std::string operator()(const serial_config_step& c) {
        return "serial config " + to_hex(bytes{c.port, c.baud_id, c.bits, c.parity, c.stops});
    }
    std::string operator()(const serial_open_step& o) {
        return "serial open " + std::to_string(o.port);
    }
    std::string operator()(const serial_write_step& w) { return "serial write " + to_hex(w.bytes); }
    std::string operator()(const serial_read_step& r) {
        return std::string(r.line ? "serial read line " : "serial read ") + std::to_string(r.count);
    }
    std::string operator()(const serial_close_step&) { return "serial close"; }
    std::string operator()(const draw_step& d) {
        return "draw mode " + std::to_string(d.mode) + " hold " + std::to_string(d.hold_ms);
    }
    // std::visit needs a call for each kind of step in the variant. This template takes the ones
    // without an overload above; where one exists, it is preferred because it is not a template.
    std::string operator()(const auto&) { return "another step"; }
};

// The tests also use a describe for link specs. The argument's type selects between them.
std::string describe(const step& s) {
    return std::visit(step_words{}, s);
}

TEST(dragon_sim_script, file_serial_and_draw_steps_parse) {
    struct parse_case {
        const char* line;
        const char* parsed_or_error;
    };
    const parse_case cases[] = {
        {"dir", "dir []"},
        {"dir C:\\DATA", "dir [C:\\DATA]"},
        {"dir a b", "dir: expected [--all] [DOSPATH]"},
        {"dir --all", "dir all []"},
        {"dir C:\\ --all", "dir all [C:\\]"},
        {"dir --every", "dir: unknown option --every"},
        {"cd ..", "cd [..]"},
        {"cd", "cd []"},
        {"get C:\\X.TXT out.bin", "get dos [C:\\X.TXT] local [out.bin] block 32768"},
        {"get --block=4096 C:\\X.TXT out.bin", "get dos [C:\\X.TXT] local [out.bin] block 4096"},
        {"put in.bin \"C:\\MY FILE.BIN\" --block 65535",
         "put dos [C:\\MY FILE.BIN] local [in.bin] block 65535"},
        {"get C:\\X.TXT", "get: expected DOSNAME LOCALFILE"},
        {"put a b --block=0", "put: --block must be 1 to 65535"},
        {"put a b --block=65536", "put: --block '65536' is out of range (at most 65535)"},
        {"get a b --size=3", "get: unknown option --size=3"},
        {"type C:\\README.TXT", "type [C:\\README.TXT]"},
        {"type", "type: expected DOSNAME"},
        {"mkdir SUB", "make_dir [SUB]"},
        {"rmdir SUB", "remove_dir [SUB]"},
        {"del X.TXT", "delete_file [X.TXT]"},
        {"del ''", "del: empty name"},
        {"serial-config 1 6 8 0 1", "serial config 01 06 08 00 01"},
        {"serial-config 5 6 8 0 1", "serial-config: the ports are 1 to 4"},
        {"serial-config 1 6 8 0", "serial-config: expected N BAUD_ID BITS PARITY STOPS"},
        {"serial-open 2", "serial open 2"},
        {"serial-open 0", "serial-open: the ports are 1 to 4"},
        {"serial-write \"AT\\r\"", "serial write 41 54 0d"},
        {"serial-write ''", "serial-write: nothing to send"},
        {"serial-read 10", "serial read 10"},
        {"serial-read 0", "serial-read: the count must be 1 to 65535"},
        {"serial-read-line", "serial read line 256"},
        {"serial-read-line 80", "serial read line 80"},
        {"serial-close", "serial close"},
        {"serial-close now", "serial-close: takes no arguments"},
        {"draw", "draw mode 21 hold 0"},
        {"draw --mode 20 --hold=1500", "draw mode 20 hold 1500"},
        {"draw --mode=19", "draw: --mode is 20 or 21"},
        {"draw now", "draw: unexpected 'now'"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.line);
        auto words = split_words(tc.line);
        ASSERT_TRUE(words.ok()) << words.error;
        auto s = parse_step(words.value);
        EXPECT_EQ(s.ok() ? describe(s.value) : s.error, tc.parsed_or_error);
    }
}

TEST_F(dragon_sim_link, failing_script_step_names_its_line) {
    // The third step gets other keys than it expects, so the fourth must not run.
    auto script = parse_script("emulation 1\n"
                               "text \"hi\"\n"
                               "expect-keys 41\n"
                               "clock\n");
    ASSERT_TRUE(script.ok()) << script.error;
    // One canned reply is enough, since neither the emulation nor the text is answered.
    reply(cat(hdr, {2, 0x42, 0x43}));
    std::ostringstream out;
    step_runner runner(client_, out, 256);
    auto r = runner.run_script(script.value);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error, "line 3 (expect-keys 41): expect-keys: got 42 43, expected 41");
    // The text goes out as its bare bytes, without a packet around it. The traffic ends with
    // request 51 (0x33), which shows that the clock request was never sent.
    EXPECT_EQ(to_hex(sent()), "aa ff ff 16 01 01 68 69 aa ff ff 33 00");
}

// A head and its data go out whole and in order through a socket and a
// pipe whose buffers take only a little at a time, so the writes stop at
// many places, inside the head and inside the data.
TEST(dragon_sim_write, head_and_data_arrive_whole_through_short_writes) {
    // Both parts are larger than the 4096 bytes asked for as a buffer, so a single write cannot
    // take them whole. The patterns differ in their step, so a piece that was lost, sent twice or
    // taken from the wrong part shows in the comparison.
    bytes head(10000), tail(70000);
    for (std::size_t i = 0; i < head.size(); ++i)
        head[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 0; i < tail.size(); ++i)
        tail[i] = static_cast<std::uint8_t>(i * 13 + 1);
    for (const bool socket : {true, false}) {
        SCOPED_TRACE(socket ? "socket" : "pipe");
        int fds[2] = {-1, -1}; // [0] the reader's end, [1] the writer's
        if (socket) {
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
            const int small = 4096;
            setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        } else {
            ASSERT_EQ(pipe(fds), 0);
            // This sets the pipe's capacity, a Linux call; a pipe there usually holds far more,
            // and the writes would stop less often.
            fcntl(fds[1], F_SETPIPE_SZ, 4096);
        }
        bytes got;
        // The reader has to run beside the writer: with buffers this small the write would
        // otherwise wait for room that nobody makes.
        std::thread reader([&] {
            std::uint8_t buf[1000];
            for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
                got.insert(got.end(), buf, buf + n);
        });
        {
            stream_connection link(fds[1], socket);
            // The deadline turns a stuck write into a failed check after 10 seconds.
            EXPECT_TRUE(link.write_all(head, tail, sim_clock::now() + 10s).ok());
        } // closed: the reader sees the end
        // The reader's loop ends only when the writing end is closed, so the block above must end
        // before this join. After it, got can be read without a lock.
        reader.join();
        close(fds[0]);
        EXPECT_EQ(got, cat(head, tail));
    }
}

TEST(dragon_sim_connect, waits_for_a_server_that_starts_late) {
    const std::string path = ::testing::TempDir() + "/dragon_sim_late.sock";
    // A socket file left by an earlier run would make the bind below fail.
    unlink(path.c_str());
    endpoint_spec spec;
    spec.kind = endpoint_kind::unix_socket;
    spec.path = path;
    // With no time to wait, the first failed attempt is the answer. It shows that nothing listens
    // before the second part begins.
    auto none = stream_connection::connect(spec, 0ms);
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.error.find("cannot connect to unix:" + path), std::string::npos) << none.error;

    std::atomic<int> listener{-1};
    // The client starts while the path does not exist. It may also meet the moment between bind
    // and listen, when a connection is refused, and it has to try again after either.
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
    // The server never accepts. The kernel completes a connection that fits in the listen queue,
    // and that is enough for the client.
    EXPECT_TRUE(conn.ok()) << conn.error;
    // The thread has been joined, so the descriptor it stored is set by now and can be closed
    // here.
    close(listener);
    unlink(path.c_str());
}

TEST(dragon_sim_cli, exit_status_tells_usage_from_failure) {
    struct cli_case {
        std::string args;
        int status;
    };
    // Status 2 means that the command line was wrong, 1 that a good command failed while running.
    // A script file that cannot be read counts as the first kind.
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
        // The value from system is a wait status and not yet the exit code. A program ended by a
        // signal has no exit code and fails the test here.
        ASSERT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), tc.status);
    }
}

// What a command prints, standard error included, and its exit status.
std::pair<std::string, int> run_sim(const std::string& args) {
    const std::string cmd = std::string(DRAGON_SIM_BIN) + " " + args + " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return {out, -1};
    char buf[4096];
    std::size_t n = 0;
    // The output is read to its end before pclose, which waits for the program. The program could
    // otherwise be cut off while it is still writing.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int rc = pclose(p);
    return {out, WIFEXITED(rc) ? WEXITSTATUS(rc) : -1};
}

// The search moves on by one character after a match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(dragon_sim_cli, help_has_one_usage_line_and_shows_the_defaults) {
    const auto [help, status] = run_sim("--help");
    EXPECT_EQ(status, 0);
    // Counting finds a usage line printed twice, which a plain search would miss.
    EXPECT_EQ(count_of(help, "dragon-sim [OPTIONS]"), 1u) << help;
    EXPECT_NE(help.find("Usage: dragon-sim [OPTIONS] COMMAND [ARGS...]\n"), std::string::npos)
        << help;
    for (const char* shown : {"(default tcp:127.0.0.1:6809)", "(default 256)", "(default 5)",
                              "(default 10)", "'-' prints it", "after the AA FF FF header"})
        EXPECT_NE(help.find(shown), std::string::npos) << shown << " missing from:\n" << help;
}

TEST(dragon_sim_cli, an_option_it_does_not_have_is_named_as_one) {
    for (const char* option : {"--bogus", "-x"}) {
        const auto [out, status] = run_sim(std::string(option) + " clock");
        EXPECT_EQ(status, 2) << option;
        // The whole output is compared, so a second message or the full help text after the error
        // would fail the test.
        EXPECT_EQ(out, std::string("dragon-sim: unknown option ") + option + " (see --help)\n");
    }
}

TEST(dragon_sim_cli, waits_that_are_not_positive_are_refused_in_plain_words) {
    struct timeout_case {
        const char* args;
        const char* says;
    };
    // In the second case the value stands apart and begins with a dash, and it must still be taken
    // as the value and not as an option. Zero is refused for --timeout but allowed for
    // --connect-timeout, where it means a single attempt.
    const timeout_case cases[] = {
        {"--timeout=-1 clock", "--timeout: expected a number of seconds, more than 0"},
        {"--timeout -1 clock", "--timeout: expected a number of seconds, more than 0"},
        {"--timeout=0 clock", "--timeout: expected a number of seconds, more than 0"},
        {"--connect-timeout=-2 clock", "--connect-timeout: expected a number of seconds, 0 or"},
    };
    for (const auto& c : cases) {
        const auto [out, status] = run_sim(c.args);
        EXPECT_EQ(status, 2) << c.args;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
        // One line end and a short text together rule out a message followed by the help or by a
        // second complaint.
        EXPECT_EQ(count_of(out, "\n"), 1u) << c.args << ": " << out;
        EXPECT_LT(out.size(), 200u) << c.args << ": " << out;
    }
}

} // namespace
} // namespace mk::sim
