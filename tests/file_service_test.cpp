// The file service protocol as {packet, data after} -> reply bytes, over an
// in-memory link, a file table on a scratch directory mapped as C: and the
// serial driver on a fake line: the replies of every request, the status of
// every operation on every kind of block, block sizes at both ends, short
// packets, hostile names and fcb numbers, and writes cut off by the link.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "protocol_rig.hpp"
#include "services/file_service.hpp"
#include "services/file_table.hpp"
#include "services/serial_driver.hpp"

namespace mk {
namespace {

namespace fs = std::filesystem;
using test::bare;
using test::bytes;
using test::field_values;
using test::operator+;
using test::packet;
using test::protocol_rig;

// The view carries its own length, so a NUL inside it becomes a byte like the others; a plain
// literal is still cut at its first NUL, because the view measures it that way.
bytes text(std::string_view s) {
    return bytes(s.begin(), s.end());
}
// High byte first, the order of the 16-bit counts in the replies: 300 becomes {1, 44}, and 65535
// becomes {0xFF, 0xFF}.
bytes word(std::uint16_t n) {
    return {static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
}
bytes long_bytes(std::uint32_t n) {
    // Same order as word() with four bytes, used for file sizes and positions: 28 becomes {0, 0,
    // 0, 28}.
    return {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
            static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
}
using test::reply;
// Status 0, then the name with its CR, after their one-byte length.
bytes name_reply(std::string_view name) {
    // The length byte counts the CR, so "C:\" gives 0, 4, then the three characters and 0x0D. A
    // name of 254 characters gives 255, the most the byte holds; one of 255 would wrap to 0, which
    // is why listings pass such names over.
    return reply(bytes{0, static_cast<std::uint8_t>(name.size() + 1)} + text(name) + bytes{0x0D});
}
// A 16-bit count stands between status and data, so an empty read is still a success of three
// bytes, {0, 0, 0}, unlike a failure, which is the status alone.
bytes data_reply(const bytes& data) {
    return reply(bytes{0} + word(static_cast<std::uint16_t>(data.size())) + data);
}
// Makes control bytes visible in failure messages and in the file contents the burst test
// compares: "ab\r" becomes "ab<13>". A literal '<' is kept as it is, so the result is for reading
// and comparing, not for turning back into bytes.
std::string printable(const bytes& b) {
    std::string out;
    for (std::uint8_t c : b)
        out += (c >= 0x20 && c < 0x7F) ? std::string(1, static_cast<char>(c))
                                       : "<" + std::to_string(c) + ">";
    return out;
}

// The file service of a protocol rig: C: is a scratch directory, the serial
// driver runs on a fake line, and every request goes through the stream
// reader, its packet built from the request's layout. Fields are given in
// layout order: {fcb, block_size}, {acc_mode, "NAME"} (a name gets its CR;
// bare() sends one without).
class file_service_test : public ::testing::Test {
  protected:
    // Runs after a failed ASSERT too, so blocks a test left open are closed while the rig and its
    // scratch directory still exist.
    void TearDown() override { files_.close_all(); }

    // One request: its fields, data after the packet on the link. Returns
    // what the service sent.
    bytes request(std::uint8_t command, const field_values& fields, const bytes& data = {}) {
        // Packet and data go out in one send, so whatever the service leaves untaken stays on the
        // link, where a test can find it as pending input.
        return rig_.send(packet(command, fields, data));
    }
    // A packet whose parameter bytes no layout describes, sent right after
    // a packet that no service serves filled the reader's whole buffer with
    // stale bytes.
    bytes request_after_stale(std::uint8_t command, const bytes& params, const bytes& data,
                              std::uint8_t stale) {
        // Both packets travel in one send, so nothing clears the buffer between them. With stale =
        // 0, a service that read past the end of the short packet would find zeros and take them
        // for real fields.
        return rig_.send(test::raw_packet(40, bytes(255, stale)) +
                         test::raw_packet(command, params, data));
    }
    // Opens (request 9) and returns the block number.
    std::int8_t open(std::string_view name, std::uint8_t acc_mode) {
        // For opens that must succeed: a refusal is a four-byte reply, which already fails the
        // size check. In the five-byte reply r[3] is the status and r[4] the block. The check is
        // not fatal, so after a failure the test goes on with -1, a number that acts as a free
        // block.
        const bytes r = request(9, {acc_mode, name});
        EXPECT_EQ(r.size(), 5u) << "open " << name << ": " << printable(r);
        return r.size() == 5 && r[3] == 0 ? static_cast<std::int8_t>(r[4]) : -1;
    }
    std::int8_t create(std::string_view name, std::uint8_t acc_mode) {
        // The same reply layout and the same -1 on failure as open(), but through request 8, which
        // makes the file.
        const bytes r = request(8, {acc_mode, name});
        EXPECT_EQ(r.size(), 5u) << "create " << name << ": " << printable(r);
        return r.size() == 5 && r[3] == 0 ? static_cast<std::int8_t>(r[4]) : -1;
    }
    std::int8_t open_serial() {
        // The settings have to be stored first, since the first open of a port programs the line
        // from them and a port never configured is refused. Request 32 has no reply, so an empty
        // result is the expected one.
        EXPECT_TRUE(request(32, {{"port_id", 1},
                                 {"baud_id", 6},
                                 {"data_bits", 8},
                                 {"parity_id", 0},
                                 {"stop_bits", 1}})
                        .empty());
        return open("COM1:", 2);
    }
    void put(const std::string& name, std::string_view content) { rig_.put(name, content); }
    std::string host(const std::string& name) { return rig_.host(name); }

    // Declared ahead of the members below because they are initialised from it in declaration
    // order; the references would otherwise bind into an object not yet built.
    protocol_rig rig_;
    const fs::path root_ = rig_.root();
    // The parent of the mapped directory, where a name that climbed out of C: would land.
    const fs::path base_ = rig_.root().parent_path();
    test::fake_serial_line& line_ = rig_.line;
    serial_driver& serial_ = rig_.serial;
    file_table& files_ = rig_.files;
    test::burst_link& link_ = rig_.link;
    null_event_pump& pump_ = rig_.pump;
};

// The steps share one file table and run in order, so each expected block number depends on the
// opens before it. OLD.TXT takes 0, NEW.TXT 1 and old.txt 2; closing 1 lets NEW2.TXT have it, and
// the last open gets 3. Inserting or removing a step that opens or closes shifts the numbers after
// it.
TEST_F(file_service_test, create_open_and_name_requests) {
    put("OLD.TXT", "old");
    fs::create_directory(root_ / "SUB");
    struct step {
        const char* what;
        std::uint8_t command;
        field_values params;
        bytes expected;
    };
    // NEW2.TXT is deleted while block 1 still has it open, so deleting by name does not depend on
    // the file being closed. The directory steps are a chain as well: SUB can't go while INNER is
    // in it, and OLD.TXT is reached from SUB through "..".
    const step steps[] = {
        {"create with acc_mode 1 fails", 8, {1, "NEW.TXT"}, reply({1})},
        {"create with acc_mode 0x81 fails", 8, {0x81, "NEW.TXT"}, reply({1})},
        {"open of an existing file, no block in use", 9, {1, "OLD.TXT"}, reply({0, 0})},
        {"open for update of a missing file", 9, {2, "NONE.TXT"}, reply({1})},
        {"open with acc_mode 4", 9, {4, "OLD.TXT"}, reply({1})},
        {"create for writing takes the next block", 8, {2, "NEW.TXT"}, reply({0, 1})},
        {"open ignores case", 9, {3, "old.txt"}, reply({0, 2})},
        {"close of a block not open", 11, {7}, reply({0})},
        {"close", 11, {1}, reply({0})},
        {"the closed block is handed out again", 8, {3, "NEW2.TXT"}, reply({0, 1})},
        {"delete a file", 12, {"NEW2.TXT"}, reply({0})},
        {"delete it again", 12, {"NEW2.TXT"}, reply({1})},
        {"make a directory", 13, {"SUB\\INNER"}, reply({0})},
        {"make it again", 13, {"SUB\\INNER"}, reply({1})},
        {"delete a directory that is not empty", 27, {"SUB"}, reply({1})},
        {"delete the empty one", 27, {"SUB\\INNER"}, reply({0})},
        {"change dir with the CR alone", 10, {""}, name_reply("C:\\")},
        {"change dir into SUB", 10, {"SUB"}, name_reply("C:\\SUB")},
        {"change dir to a missing one", 10, {"NOWHERE"}, reply({1})},
        {"names are relative to the current dir", 9, {1, "..\\OLD.TXT"}, reply({0, 3})},
        {"change dir back up", 10, {".."}, name_reply("C:\\")},
    };
    // A mismatch does not stop the loop, so one failed open can make later block numbers fail too;
    // the first message is the one to look at.
    for (const step& s : steps)
        EXPECT_EQ(request(s.command, s.params), s.expected) << s.what;
    // An open for update that finds nothing must not leave a new file behind.
    EXPECT_FALSE(fs::exists(root_ / "NONE.TXT"));
    EXPECT_TRUE(fs::exists(root_ / "NEW.TXT"));
    EXPECT_FALSE(fs::exists(root_ / "NEW2.TXT"));
    EXPECT_FALSE(fs::exists(root_ / "SUB" / "INNER"));
}

// The successful cases leave their files open, hence blocks 0, 1 and 2 in the replies. All three
// open DATA.TXT, which shows that the bytes after the end mark were ignored.
TEST_F(file_service_test, names_are_cut_at_cr_or_nul_or_the_end_of_the_parameters) {
    put("DATA.TXT", "x");
    struct name_case {
        const char* what;
        field_values params;
        bytes expected;
    };
    // bare() keeps the helper from adding a CR that would hide the case under test. The NUL case
    // gives its length, 8 + 1 + 4 = 13, because a view made from the plain literal would stop at
    // the NUL and repeat the first case.
    const name_case cases[] = {
        {"no CR: the name ends with the parameters", {1, bare("DATA.TXT")}, reply({0, 0})},
        {"what follows the CR is not part of it", {1, bare("DATA.TXT\rJUNK")}, reply({0, 1})},
        {"a NUL ends it too", {1, bare(std::string_view("DATA.TXT\0JUNK", 13))}, reply({0, 2})},
        {"no name at all", {1}, reply({1})},
    };
    for (const name_case& c : cases)
        EXPECT_EQ(request(9, c.params), c.expected) << c.what;
}

TEST_F(file_service_test, long_names_dot_dot_runs_and_unmapped_drives_stay_inside) {
    // A packet holds 255 parameter bytes. Create spends one on acc_mode and has 254 left for the
    // name; delete and make directory take no acc_mode, so a name can use all 255. Neither leaves
    // room for a CR, which is why these go through bare().
    const std::string long_name(254, 'L');
    const std::string longest(255, 'M');
    struct step {
        const char* what;
        std::uint8_t command;
        field_values params;
        bytes expected;
    };
    // Three steps take blocks: the long file 0, the listing of C: 1 and ESCAPE.TXT 2. The listing
    // stays open on block 1 for the loop further down. The request on C: at the end shows that a
    // refused change to Q: left the current drive alone.
    const step steps[] = {
        {"create with a 254-byte name filling the packet", 8, {2, bare(long_name)}, reply({0, 0})},
        {"delete of a 255-byte name", 12, {bare(longest)}, reply({1})},
        {"make a directory with a 255-byte name", 13, {bare(longest)}, reply({0})},
        {"its listing", 9, {0x81, ""}, reply({0, 1})},
        {".. runs stop at the root", 10, {"..\\..\\..\\..\\..\\.."}, name_reply("C:\\")},
        {"a file above the root is a file in it", 8, {2, "..\\..\\..\\ESCAPE.TXT"}, reply({0, 2})},
        {"an absolute host path is a name on C:", 9, {1, "/etc/passwd"}, reply({1})},
        {"open on an unmapped drive", 9, {1, "Q:\\X.TXT"}, reply({1})},
        {"create on an unmapped drive", 8, {2, "Q:\\X.TXT"}, reply({1})},
        {"change dir to an unmapped drive", 10, {"Q:"}, reply({1})},
        {"make dir on an unmapped drive", 13, {"Q:\\D"}, reply({1})},
        {"delete on an unmapped drive", 12, {"Q:X.TXT"}, reply({1})},
        {"delete dir on an unmapped drive", 27, {"Q:\\D"}, reply({1})},
        {"C: is still current", 10, {""}, name_reply("C:\\")},
    };
    for (const step& s : steps)
        EXPECT_EQ(request(s.command, s.params), s.expected) << s.what;
    EXPECT_TRUE(fs::exists(root_ / long_name));
    EXPECT_TRUE(fs::is_directory(root_ / longest));
    EXPECT_TRUE(fs::exists(root_ / "ESCAPE.TXT"));
    // Checked on the host as well, since the reply to the create looks the same wherever the file
    // landed.
    EXPECT_FALSE(fs::exists(base_ / "ESCAPE.TXT"));
    // The listing reports the long names as they are.
    std::set<std::string> names;
    // Walks block 1 from entry 0 upward until the service answers status 5. The host decides the
    // order of the entries, so the names are gathered in a set.
    for (std::uint16_t n = 0;; ++n) {
        const bytes r = request(28, {1, n});
        ASSERT_GE(r.size(), 4u);
        // Tested before the length, because the reply past the end is four bytes and has no r[4].
        if (r[3] == 5) break;
        // The length byte covers name and CR. For the 254-character name it is 255, which makes
        // the reply 260 bytes.
        ASSERT_EQ(r.size(), 5u + r[4]) << printable(r);
        ASSERT_EQ(r.back(), 0x0D);
        names.insert(std::string(r.begin() + 5, r.end() - 1));
    }
    EXPECT_TRUE(names.count(long_name)) << "listing";
    EXPECT_FALSE(names.count(longest)) << "a name too long for the length byte is passed over";
}

// Follows one listing through its three movements: forward entry by entry, a repeated request past
// the end, and a step back to an earlier entry.
TEST_F(file_service_test, a_directory_listing_entry_by_entry) {
    fs::create_directory(root_ / "DIR");
    put("DIR/A.TXT", "a");
    put("DIR/B.TXT", "b");
    const std::int8_t fcb = open("DIR", 0x81);
    std::vector<std::string> in_order;
    // Declared outside the loop because its final value, the first number past the end, is asked
    // for again below; with the four entries here that is 4.
    std::uint16_t n = 0;
    for (;; ++n) {
        const bytes r = request(28, {fcb, n});
        if (r == reply({5})) break;
        // Six bytes is the least a named entry can have: three in front, status, length and the
        // CR.
        ASSERT_GE(r.size(), 6u) << "entry " << n;
        ASSERT_EQ(r[3], 0) << "entry " << n;
        ASSERT_EQ(r.size(), 5u + r[4]) << "entry " << n << ": " << printable(r);
        ASSERT_EQ(r.back(), 0x0D) << "entry " << n;
        in_order.emplace_back(r.begin() + 5, r.end() - 1);
        // Bounds the loop, so a listing that restarted instead of ending would fail the test and
        // not hang it.
        ASSERT_LT(n, 10) << "the listing never ran out";
    }
    // The order belongs to the host, so only the contents are compared. A multiset also notices an
    // entry delivered twice, which a set would hide.
    EXPECT_EQ(std::multiset<std::string>(in_order.begin(), in_order.end()),
              (std::multiset<std::string>{".", "..", "A.TXT", "B.TXT"}));
    EXPECT_EQ(request(28, {fcb, n}), reply({5})) << "asking again past the end";
    // The listing is past its end here, so entry 1 can only come from starting over, and it must
    // be the name the first pass gave for that number.
    EXPECT_EQ(request(28, {fcb, 1}), name_reply(in_order[1])) << "going back rewinds";
}

// The steps form one session per open file: positions, end-of-file marks and sizes carry over from
// step to step, so their order is part of the test.
TEST_F(file_service_test, reads_and_writes_on_files) {
    put("THIRTY.TXT", std::string(30, 'T'));
    put("LINES.TXT", "abc\r\nrest");
    // Has nothing to read, so it shows that the end-of-file status comes from a read that met the
    // end and not from comparing position with size.
    put("EMPTY.TXT", "");
    const std::int8_t thirty = open("THIRTY.TXT", 1);
    const std::int8_t lines = open("LINES.TXT", 1);
    const std::int8_t empty = open("EMPTY.TXT", 1);
    const std::int8_t out = create("OUT.TXT", 3);
    struct step {
        const char* what;
        std::uint8_t command;
        field_values params;
        bytes data;
        bytes expected;
    };
    // Size 0 is treated differently by kind of request: blocks fail with status 2, lines succeed
    // with nothing. On OUT.TXT the writes add 5, 4, 2, 1, 0 and 5 bytes, 17 in total, before it is
    // cut to 3. The line counts include the LF the service adds after a CR: "abc\r" is sent as 4
    // bytes and reported as 5.
    const step steps[] = {
        {"block of 0", 14, {thirty, 0}, {}, reply({2})},
        {"line of 0", 15, {lines, 0}, {}, data_reply({})},
        {"100 bytes with 30 left", 14, {thirty, 100}, {}, data_reply(bytes(30, 'T'))},
        {"then the end", 14, {thirty, 100}, {}, reply({5})},
        {"end of file after meeting it", 25, {thirty}, {}, reply({5})},
        {"seek back", 16, {thirty, 28}, {}, reply({0})},
        {"the seek cleared it", 25, {thirty}, {}, reply({0})},
        {"position", 20, {thirty}, {}, reply(bytes{0} + long_bytes(28))},
        {"size", 19, {thirty}, {}, reply(bytes{0} + long_bytes(30))},
        {"a line of three letters and CR LF", 15, {lines, 80}, {}, data_reply(text("abc\r\n"))},
        {"the last line without LF", 15, {lines, 80}, {}, data_reply(text("rest"))},
        {"and then the end", 15, {lines, 80}, {}, reply({5})},
        {"an empty file is not at its end after the open", 25, {empty}, {}, reply({0})},
        {"a read meets the end", 14, {empty, 1}, {}, reply({5})},
        {"and now it is", 25, {empty}, {}, reply({5})},
        {"write a line of three letters and CR",
         18,
         {out, 4},
         text("abc\r"),
         reply(bytes{0} + word(5))},
        {"what follows the first CR is dropped",
         18,
         {out, 6},
         text("de\rXYZ"),
         reply(bytes{0} + word(4))},
        {"a line without CR goes as it is", 18, {out, 2}, text("fg"), reply(bytes{0} + word(2))},
        {"a NUL ends the line",
         18,
         {out, 4},
         text("h") + bytes{0} + text("i\r"),
         reply(bytes{0} + word(1))},
        {"a line of 0 writes nothing", 18, {out, 0}, {}, reply(bytes{0} + word(0))},
        {"a block goes byte for byte",
         17,
         {out, 5},
         bytes{'\r', 0, 'j', '\n', 0xFF},
         reply(bytes{0} + word(5))},
        {"a block of 0 gets no buffer", 17, {out, 0}, {}, reply({2})},
        {"truncate", 26, {out, 3}, {}, reply({0})},
        {"the size is the stored one", 19, {out}, {}, reply(bytes{0} + long_bytes(3))},
        {"extend", 26, {out, 8}, {}, reply({0})},
        {"write to a read-only file", 17, {thirty, 2}, text("no"), reply({4})},
    };
    for (const step& s : steps) {
        EXPECT_EQ(request(s.command, s.params, s.data), s.expected) << s.what;
        // Bytes that are not stored, such as the XYZ after a CR or the data for a read-only file,
        // must still come off the link. Left there, they would be read as text or as the start of
        // the next packet.
        EXPECT_EQ(link_.pending_input(), 0u) << s.what << ": the data was not all taken";
    }
    EXPECT_EQ(request(11, {out}), reply({0}));
    // Cutting to 3 kept "abc", and extending to 8 filled the rest with five NULs, not with the
    // bytes that were there before the cut.
    EXPECT_EQ(host("OUT.TXT"), std::string("abc", 3) + std::string(5, '\0'));
}

// Sessions of file requests, with data after the packets and text between
// them, come out the same however the Dragon's stream is cut into bursts:
// the same replies, the same text, the same files on the PC.
TEST(file_service_stream, any_split_into_bursts_gives_the_same_outcome) {
    // Here `in` is a whole session as one stream, so a burst may end inside a packet, inside its
    // data or between the two.
    struct split_case {
        const char* what;
        bytes in;
    };
    // The packets name block 0 outright, which is right only while each session starts with an
    // empty file table. In the last case block 5 is free; if its two data bytes were not taken,
    // "zz" would show up as text before "after".
    const split_case cases[] = {
        {"create, write a line and a block, close",
         packet(8, {2, "NEW.TXT"}) + packet(18, {0, 4}, text("ab\rX")) +
             packet(17, {0, 3}, bytes{0xAA, 0xFF, 0x00}) + packet(11, {0}) + text("t")},
        {"open, read a line, seek, read a block, size",
         packet(9, {1, "IN.TXT"}) + packet(15, {0, 80}) + packet(16, {0, 1}) + packet(14, {0, 3}) +
             packet(19, {0})},
        {"make, change into, back out of and delete a directory",
         packet(13, {"SUB"}) + packet(10, {"SUB"}) + packet(10, {".."}) + packet(27, {"SUB"})},
        {"a write to a free block still takes its data",
         packet(17, {5, 2}, text("zz")) + text("after")},
    };
    const auto setup = [](protocol_rig& rig) { rig.put("IN.TXT", "line\r\nrest"); };
    // Condenses the files on C: into one string of name=content; parts, so that two runs can be
    // compared at once. Directories are skipped, and contents go through printable() so NULs and
    // high bytes show.
    const auto files = [](protocol_rig& rig) {
        std::string seen;
        for (const auto& entry : fs::directory_iterator(rig.root()))
            if (entry.is_regular_file())
                seen += entry.path().filename().string() + "=" +
                        printable(text(rig.host(entry.path().filename().string()))) + ";";
        return seen;
    };
    for (const split_case& c : cases)
        test::expect_same_in_any_bursts(c.what, c.in, setup, files);
    // Agreement between runs would also hold if every run were wrong in the same way, so the first
    // session's outcome is compared with fixed values as well.
    const auto whole =
        test::expect_same_in_any_bursts("create and write", cases[0].in, setup, files);
    // One reply per packet: block 0 from the create, 4 for "ab\r" with its LF, 3 for the block,
    // then the close. The X after the CR counts in neither write.
    EXPECT_EQ(whole.replies,
              reply({0, 0}) + reply(bytes{0} + word(4)) + reply(bytes{0} + word(3)) + reply({0}));
    EXPECT_NE(whole.observed.find("NEW.TXT=ab<13><10><170><255><0>;"), std::string::npos)
        << whole.observed;
    // The only byte outside the packets and their data, so anything more here would be data that
    // leaked.
    EXPECT_EQ(whole.shown, text("t"));
}

// Reading a write-only file has its own status, 3, apart from 4 for writing a read-only file and 5
// for the end. The last write shows that the refused reads did not spoil the block.
TEST_F(file_service_test, a_file_opened_for_one_direction_fails_the_other) {
    const std::int8_t write_only = create("W.TXT", 2);
    const std::uint8_t f = static_cast<std::uint8_t>(write_only);
    EXPECT_EQ(request(14, {f, 10}), reply({3})) << "block read of a write-only file";
    EXPECT_EQ(request(15, {f, 10}), reply({3})) << "line read of a write-only file";
    EXPECT_EQ(request(17, {f, 2}, text("ok")), reply(bytes{0} + word(2)));
}

TEST_F(file_service_test, block_sizes_of_65535) {
    // The pattern has no CR and no NUL, either of which would end a line write early, and its
    // 26-letter cycle makes lost or shifted bytes show up in the comparison.
    bytes big(65535);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>('a' + i % 26);
    const std::int8_t fcb = create("BIG.TXT", 3);
    EXPECT_EQ(request(17, {fcb, 65535}, big), reply(bytes{0} + word(65535)));
    // The write left the position at the end of the file, so the read needs a seek to find
    // anything.
    EXPECT_EQ(request(16, {fcb, 0}), reply({0}));
    EXPECT_EQ(request(14, {fcb, 65535}), data_reply(big));
    EXPECT_EQ(request(16, {fcb, 0}), reply({0}));
    // A line read delivers at most block_size - 1 bytes.
    EXPECT_EQ(request(15, {fcb, 65535}), data_reply(bytes(big.begin(), big.end() - 1)));
    // A full-size line without CR is written as it is.
    EXPECT_EQ(request(26, {fcb, 0}), reply({0}));
    // The line read stopped at 65534. Without this seek the next write could start there and leave
    // a gap, and the total size checked below would no longer be the sum of the two writes.
    EXPECT_EQ(request(16, {fcb, 0}), reply({0}));
    EXPECT_EQ(request(18, {fcb, 65535}, big), reply(bytes{0} + word(65535)));
    // One that ends in CR gets its LF after the last byte of the buffer.
    bytes cr_last = big;
    // The largest line that still has to grow: 65535 bytes from the link and one LF, so the buffer
    // must hold a byte more than the size field can express.
    cr_last.back() = '\r';
    // The file gets 65536 bytes; the count says the most 16 bits can.
    EXPECT_EQ(request(18, {fcb, 65535}, cr_last), reply(bytes{0} + word(65535)));
    EXPECT_EQ(link_.pending_input(), 0u);
    EXPECT_EQ(request(11, {fcb}), reply({0}));
    const std::string stored = host("BIG.TXT");
    // 65535 bytes from the line without CR and 65536 from the one with it; the stored size proves
    // the LF that the 16-bit count could not report.
    ASSERT_EQ(stored.size(), 65535u + 65536u);
    EXPECT_EQ(stored.substr(stored.size() - 2), "\r\n");
}

// Sends the same requests to a free block, a file, the serial port and a listing, and checks
// status, reply length and leftover data for each pair.
TEST_F(file_service_test, every_operation_on_every_kind_of_block) {
    put("FILE.TXT", "0123456789");
    fs::create_directory(root_ / "DIR");
    const std::int8_t file = open("FILE.TXT", 2);
    const std::int8_t serial = open_serial();
    const std::int8_t dir = open("DIR", 0x81);
    const std::int8_t free_block = 5;
    // These have to hold before the loop: a failed open would give -1, and the column for that
    // kind would silently test a free block.
    ASSERT_EQ(file, 0);
    ASSERT_EQ(serial, 1);
    ASSERT_EQ(dir, 2);
    struct op {
        const char* what;
        std::uint8_t command;
        // The block number comes first in these requests, so it is left out here and the loop puts
        // it in front for each kind.
        field_values params_after_fcb;
        bytes data;
        // Status on a free block, a file, the serial port, a directory.
        std::uint8_t status[4];
    };
    // Within a row, the kinds that refuse the request answer with the same status: 5 for reading,
    // end of file and directory entries, 4 for writing, 6 for size and position, 7 for input
    // ready. The file keeps its position from row to row; the seek to 1 comes before the writes,
    // so neither write meets the end.
    const op ops[] = {
        {"read block", 14, {2}, {}, {5, 0, 0, 5}},
        {"read line", 15, {4}, {}, {5, 0, 0, 5}},
        {"seek", 16, {1}, {}, {6, 0, 6, 6}},
        {"write block", 17, {2}, text("wb"), {4, 0, 0, 4}},
        {"write line", 18, {3}, text("w\r\n"), {4, 0, 0, 4}},
        {"file size", 19, {}, {}, {6, 0, 0, 6}},
        {"file position", 20, {}, {}, {6, 0, 6, 6}},
        {"end of file", 25, {}, {}, {5, 0, 0, 5}},
        {"set file size", 26, {20}, {}, {6, 0, 6, 6}},
        {"directory entry", 28, {0}, {}, {5, 5, 5, 0}},
        {"input ready", 31, {}, {}, {7, 7, 0, 7}},
    };
    const std::int8_t blocks[4] = {free_block, file, serial, dir};
    const char* kinds[4] = {"free", "file", "serial", "directory"};
    for (const op& o : ops) {
        for (int k = 0; k < 4; ++k) {
            // The serial port has a line waiting for every request.
            serial_.flush_232_rcv();
            // A serial read waits until its bytes have come, so without these four the two read
            // requests would have nothing to finish on. The flush before it keeps leftovers from
            // one request out of the next.
            line_.deliver("ab\r\n");
            field_values fields = {blocks[k]};
            fields.insert(fields.end(), o.params_after_fcb.begin(), o.params_after_fcb.end());
            const bytes r = request(o.command, fields, o.data);
            ASSERT_GE(r.size(), 4u) << o.what << " on " << kinds[k];
            EXPECT_EQ(r[3], o.status[k]) << o.what << " on " << kinds[k] << ": " << printable(r);
            // A failure carries the status and nothing after it, neither a count nor data.
            if (r[3] != 0) {
                EXPECT_EQ(r.size(), 4u) << o.what << " on " << kinds[k];
            }
            // Refused writes matter most here: their data was already on its way and has to be
            // taken although no block accepts it.
            EXPECT_EQ(link_.pending_input(), 0u) << o.what << " on " << kinds[k];
        }
    }
    // The block write sent "wb" and the line write "w\r"; the LF that followed the CR was dropped,
    // and none was added as a file would get.
    EXPECT_EQ(line_.sent_text(), "wbw\r") << "a serial line write stops after its CR";
}

// The requests work on one receive queue, so bytes one step leaves behind are what the next one
// sees.
TEST_F(file_service_test, serial_port_requests) {
    const std::int8_t com = open_serial();
    const std::uint8_t f = static_cast<std::uint8_t>(com);
    struct step {
        const char* what;
        std::uint8_t command;
        field_values params;
        std::string arriving;
        bytes data;
        bytes expected;
    };
    // Six bytes arrive as "x\ny\r\nz". The first LF has no CR before it, so the line runs on to
    // the second and takes five, leaving "z". The block read of 3 then joins that "z" with the new
    // "ab". A line write of "abc\r" counts 4, since the serial port gets no LF.
    const step steps[] = {
        {"no input yet", 31, {f}, "", {}, reply({7})},
        {"bytes waiting", 19, {f}, "x\ny\r\nz", {}, reply(bytes{0} + long_bytes(6))},
        {"now input is ready", 31, {f}, "", {}, reply({0})},
        {"a line ends at the first LF after a CR",
         15,
         {com, 10},
         "",
         {},
         data_reply(text("x\ny\r\n"))},
        {"a block waits for all its bytes", 14, {com, 3}, "ab", {}, data_reply(text("zab"))},
        {"a serial port has no position", 20, {f}, "", {}, reply({6})},
        {"nor a seek", 16, {com, 0}, "", {}, reply({6})},
        {"a line write sends up to its CR",
         18,
         {com, 4},
         "",
         text("abc\r"),
         reply(bytes{0} + word(4))},
        {"never at its end", 25, {f}, "", {}, reply({0})},
    };
    for (const step& s : steps) {
        // Delivered before the request is sent, because the read has to find its bytes while the
        // single call to the rig is running.
        if (!s.arriving.empty()) line_.deliver(s.arriving);
        EXPECT_EQ(request(s.command, s.params, s.data), s.expected) << s.what;
    }
    EXPECT_EQ(line_.sent_text(), "abc\r");
    EXPECT_EQ(request(11, {f}), reply({0}));
    // This was the only block on the port, so closing it also closes the line.
    EXPECT_FALSE(line_.is_open()) << "the last close lets the port go";
}

// Settings are stored as they come and judged at the open: 0xFF is kept as baud -1 without
// complaint, and the refusal appears as status 1 when COM2: is opened.
TEST_F(file_service_test, serial_settings_have_no_reply_and_are_signed_bytes) {
    EXPECT_TRUE(request(32, {2, 0xFF, 8, 2, 1}).empty());
    const serial_232_t& com2 = files_.com_config(2);
    EXPECT_EQ(com2.comport, 2);
    EXPECT_EQ(com2.baud, -1);
    EXPECT_EQ(com2.bits, 8);
    EXPECT_EQ(com2.parity, 2);
    EXPECT_EQ(com2.stops, 1);
    EXPECT_EQ(request(9, {1, "COM2:"}), reply({1})) << "the driver refuses baud -1";
}

// Each request is sent with parameters missing, behind a packet that filled the buffer with zeros.
// The expected reply is the one for a missing field, not for a field that happens to be 0.
TEST_F(file_service_test, short_packets_do_not_use_stale_bytes) {
    put("FILE.TXT", "0123456789");
    fs::create_directory(root_ / "DIR");
    ASSERT_EQ(open("FILE.TXT", 2), 0);
    ASSERT_EQ(open("DIR", 0x81), 1);
    // Stale zeros behind each packet would be a valid fcb (the file),
    // position, size and entry number.
    struct short_case {
        const char* what;
        std::uint8_t command;
        bytes params;
        bytes data;
        bytes expected;
    };
    // The parameters are raw bytes, so {0, 0} for a read is block 0 and half a size. Taken with
    // stale zeros, the close would release the file, the set size would empty it, and the seek,
    // with three of its four position bytes, would succeed. The size and position requests near
    // the end confirm that nothing of the kind happened.
    const short_case cases[] = {
        {"create without acc_mode", 8, {}, {}, reply({1})},
        {"open without acc_mode", 9, {}, {}, reply({1})},
        {"close without fcb closes nothing", 11, {}, {}, reply({0})},
        {"read without fcb meets a free block", 14, {}, {}, reply({5})},
        {"read without size", 14, {0}, {}, reply({2})},
        {"read with half a size", 14, {0, 0}, {}, reply({2})},
        {"line read without size", 15, {0}, {}, data_reply({})},
        {"write without size takes no data", 17, {0}, {}, reply({2})},
        {"line write without size", 18, {0}, {}, reply(bytes{0} + word(0))},
        {"seek with three position bytes", 16, {0, 0, 0, 0}, {}, reply({6})},
        {"set size without size", 26, {0}, {}, reply({6})},
        {"entry without entry_no", 28, {1}, {}, reply({5})},
        {"size of the file is unchanged", 19, {0}, {}, reply(bytes{0} + long_bytes(10))},
        {"position is unchanged", 20, {0}, {}, reply(bytes{0} + long_bytes(0))},
        {"change dir without a name", 10, {}, {}, name_reply("C:\\")},
        {"serial settings without all five", 32, {3, 6, 8, 0}, {}, {}},
    };
    for (const short_case& c : cases)
        EXPECT_EQ(request_after_stale(c.command, c.params, c.data, 0), c.expected) << c.what;
    // Request 32 is silent whether or not it is accepted, so the stored settings are the only
    // place to see that four of five bytes changed nothing.
    EXPECT_EQ(files_.com_config(3).comport, 0);
    EXPECT_EQ(host("FILE.TXT"), "0123456789");
}

// A write whose data the link cuts off: the service writes nothing to the
// file and sends nothing back, not even to a link that has broken (the rig's
// link keeps such bytes to show them).
TEST_F(file_service_test, a_write_cut_off_by_the_link_writes_nothing_and_answers_nothing) {
    const std::int8_t fcb = create("CUT.TXT", 3);
    struct cut_case {
        const char* what;
        std::uint8_t command;
        std::string sent;
    };
    // Each write announces 10 bytes and fewer arrive: 4, 3 and 0. The "li\r" case shows that a CR
    // does not make a line complete; the announced number of bytes has to come first.
    const cut_case cases[] = {
        {"block", 17, "only"}, {"line", 18, "li\r"}, {"line, nothing sent", 18, ""}};
    for (const cut_case& c : cases) {
        EXPECT_TRUE(request(c.command, {fcb, 10}, text(c.sent)).empty()) << c.what;
        EXPECT_TRUE(link_.written_after_break.empty())
            << c.what << ": " << printable(link_.written_after_break);
        // The break must end with the request, or the next case could not be sent at all.
        EXPECT_FALSE(link_.broken()) << c.what << ": the reader starts again";
    }
    // The block survived the three broken writes, still open and still empty.
    EXPECT_EQ(request(19, {fcb}), reply(bytes{0} + long_bytes(0)));
    EXPECT_EQ(request(11, {fcb}), reply({0}));
    EXPECT_EQ(host("CUT.TXT"), "");
}

// Every fcb byte, on every request that takes one, through the stream
// reader: nothing crashes, no data byte leaks out as text, and a change-dir
// request after each still gets its own reply.
TEST_F(file_service_test, every_fcb_value_keeps_the_stream_in_step) {
    put("FILE.TXT", "some\r\ntext");
    fs::create_directory(root_ / "DIR");
    // With these two blocks in place, the values 0 and 1 reach a file and a listing; the other 254
    // are free or out of range. No serial port is open, so no read can wait for input.
    ASSERT_EQ(open("FILE.TXT", 2), 0);
    ASSERT_EQ(open("DIR", 0x81), 1);
    const bytes known = packet(10, {""}); // change dir, the CR alone
    const bytes known_reply = name_reply("C:\\");
    struct use {
        std::uint8_t command;
        field_values after_fcb;
        bytes data;
    };
    // Close last, so the open blocks meet every other request first.
    const use uses[] = {
        {14, {3}, {}},           {15, {3}, {}}, {16, {2}, {}}, {17, {3}, text("xyz")},
        {18, {3}, text("u\rv")}, {19, {}, {}},  {20, {}, {}},  {25, {}, {}},
        {26, {40}, {}},          {28, {1}, {}}, {31, {}, {}},  {11, {}, {}}};
    for (const use& u : uses) {
        // Counts through the signed range, which covers all 256 byte values once each, with 0x80
        // to 0xFF as the negative numbers.
        for (int value = -128; value <= 127; ++value) {
            field_values fields = {value};
            fields.insert(fields.end(), u.after_fcb.begin(), u.after_fcb.end());
            // The known packet follows in the same send. If the service took one data byte too few
            // or too many, the reader would start in the wrong place and the known reply would be
            // missing.
            const bytes out = rig_.send(packet(u.command, fields, u.data) + known);
            // Each of these requests answers with at least three leading bytes and a status, so
            // anything shorter means that one of the two replies is absent.
            ASSERT_GE(out.size(), known_reply.size() + 4)
                << "request " << int(u.command) << " fcb " << value;
            // Compared from the back, because the length of the first reply varies with the
            // request and the block while the known one is fixed.
            EXPECT_TRUE(std::equal(known_reply.rbegin(), known_reply.rend(), out.rbegin()))
                << "request " << int(u.command) << " fcb " << value << ": " << printable(out);
            // Fatal, since the sink is not emptied between rounds and one leaked byte would make
            // the remaining rounds fail too.
            ASSERT_TRUE(rig_.sink.shown.empty())
                << "request " << int(u.command) << " fcb " << value;
        }
    }
}

} // namespace
} // namespace mk
