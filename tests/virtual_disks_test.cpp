// The virtual hard disks: image files, requests 23/24 as {packet in, reply
// out}, and the mended faults (durable writes, zeros past the end, 64-bit
// positions, sane sector sizes and disk counts, broken links, short packets,
// an image another program holds).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/message_io.hpp"
#include "link/memory_link.hpp"
#include "platform/host/image_lock.hpp"
#include "protocol_rig.hpp"
#include "services/virtual_disks.hpp"

namespace mk {
namespace {

namespace fs = std::filesystem;
using test::bytes;
using test::packet;
using test::protocol_rig;
using test::operator+;

bytes file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

bytes reply(std::uint8_t status, const bytes& data = {}) {
    return test::reply({status}) + data;
}

// Request 23's and 24's fields.
test::field_values at(std::int64_t drive, std::int64_t lsn) {
    return {{"drive", drive}, {"lsn", lsn}};
}

// The disks of a protocol rig, requests sent through its stream reader.
class virtual_disks_test : public ::testing::Test {
  protected:
    void TearDown() override { disks_.close_hdisk(); }
    fs::path image(int n) const { return rig_.image(n); }
    // Sends one request (its fields, data after the packet) and returns the
    // reply.
    bytes request(std::uint8_t command, const test::field_values& fields, const bytes& data = {}) {
        return rig_.send(packet(command, fields, data));
    }
    // Bytes through the stream reader; returns what went back.
    bytes stream_in(const bytes& in) { return rig_.send(in); }
    // When the status byte of a reply goes out, records what the image
    // file holds at that moment.
    void watch_at_status(const fs::path& watched) {
        rig_.link.before_write = [this, watched] {
            if (rig_.link.output().size() == 3) seen_at_status_ = file_bytes(watched);
        };
    }

    protocol_rig rig_;
    config_info_type& config_ = rig_.config;
    virtual_disks& disks_ = rig_.assembly.disks;
    bytes seen_at_status_;
};

TEST_F(virtual_disks_test, start_up_creates_missing_images_and_keeps_existing_ones) {
    std::ofstream(image(1), std::ios::binary) << "kept";
    disks_.open_hdisk();
    EXPECT_TRUE(fs::exists(image(0)));
    EXPECT_EQ(fs::file_size(image(0)), 0u);
    EXPECT_EQ(file_bytes(image(1)), (bytes{'k', 'e', 'p', 't'}));
    EXPECT_FALSE(fs::exists(image(2)));
    EXPECT_EQ(disks_.image_name(0), "c:\\mi_korda\\HDISK0.BIN");
}

TEST_F(virtual_disks_test, an_existing_lower_case_image_is_found) {
    std::ofstream(rig_.root() / "mi_korda" / "hdisk0.bin", std::ios::binary) << "old";
    disks_.open_hdisk();
    EXPECT_FALSE(fs::exists(image(0)));
    EXPECT_EQ(request(23, at(0, 0)).size(), 4u + 256u);
    EXPECT_EQ(request(23, at(0, 0))[4], 'o');
}

TEST_F(virtual_disks_test, requests_and_their_replies) {
    disks_.open_hdisk();
    const bytes sector(256, 0xC3);
    // Empty image: status 0 and a whole sector of zeros.
    EXPECT_EQ(request(23, at(0, 0)), reply(0, bytes(256, 0)));
    // Disk number equal to hard_drives: 3, no data.
    EXPECT_EQ(request(23, at(2, 0)), reply(3));
    // Write to it: the data is still taken from the link, then 4.
    EXPECT_EQ(request(24, at(2, 0), sector), reply(4));
    EXPECT_EQ(rig_.link.pending_input(), 0u);
    // LSN 9 of an empty image: 2560 bytes long, read back as written.
    EXPECT_EQ(request(24, at(0, 9), sector), reply(0));
    EXPECT_EQ(fs::file_size(image(0)), 2560u);
    EXPECT_EQ(request(23, at(0, 9)), reply(0, sector));
    // LSN bytes 00 00 01 00: sector 256 at offset 65536.
    EXPECT_EQ(stream_in(test::raw_packet(24, {1, 0x00, 0x00, 0x01, 0x00}, sector)), reply(0));
    EXPECT_EQ(fs::file_size(image(1)), 65536u + 256u);
}

TEST_F(virtual_disks_test, a_write_is_in_the_file_before_its_status_goes_out) {
    disks_.open_hdisk();
    watch_at_status(image(0));
    const bytes sector(256, 0x77);
    EXPECT_EQ(request(24, at(0, 0), sector), reply(0));
    EXPECT_EQ(seen_at_status_, sector);
}

TEST_F(virtual_disks_test, the_part_beyond_the_end_reads_as_zeros_not_stale_data) {
    std::ofstream(image(0), std::ios::binary) << std::string(256 + 44, '\x11');
    disks_.open_hdisk();
    EXPECT_EQ(request(23, at(0, 0)), reply(0, bytes(256, 0x11)));
    bytes expected(44, 0x11);
    expected.resize(256, 0);
    EXPECT_EQ(request(23, at(0, 1)), reply(0, expected));
    EXPECT_EQ(request(23, at(0, 5)), reply(0, bytes(256, 0)));
}

TEST_F(virtual_disks_test, positions_past_4_gib_address_the_right_place) {
    config_.sector_size = 512;
    disks_.open_hdisk();
    const std::uint32_t lsn = 0x00900000; // x 512 = 0x1'2000'0000, beyond 32 bits
    const std::uint64_t offset = std::uint64_t{lsn} * 512;
    bytes sector(512);
    for (std::size_t i = 0; i < sector.size(); ++i)
        sector[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_EQ(request(24, at(0, lsn), sector), reply(0));
    EXPECT_EQ(fs::file_size(image(0)), offset + 512);
    EXPECT_EQ(request(23, at(0, lsn)), reply(0, sector));
    // Nothing landed at the offset a 32-bit product would give.
    EXPECT_EQ(request(23, at(0, static_cast<std::uint32_t>(offset) / 512)),
              reply(0, bytes(512, 0)));
}

TEST_F(virtual_disks_test, settings_are_used_only_within_sane_ranges) {
    struct size_row {
        std::int16_t configured;
        int used;
    };
    const size_row sizes[] = {{0, 256}, {-5, 256},  {513, 256}, {1000, 256},
                              {1, 1},   {512, 512}, {128, 128}};
    for (const size_row& r : sizes)
        EXPECT_EQ(virtual_disks::effective_sector_size(r.configured), r.used) << r.configured;
    struct drives_row {
        std::int16_t configured;
        int used;
    };
    const drives_row counts[] = {{-1, 0}, {0, 0}, {3, 3}, {10, 10}, {11, 10}, {32767, 10}};
    for (const drives_row& r : counts)
        EXPECT_EQ(virtual_disks::effective_hard_drives(r.configured), r.used) << r.configured;

    // Changed at run time, after the images were opened.
    disks_.open_hdisk();
    config_.sector_size = 1000;
    EXPECT_EQ(request(23, at(0, 0)).size(), 4u + 256u);
    config_.hard_drives = 300;
    EXPECT_EQ(request(23, at(9, 0)), reply(3)); // accepted number, no image open
    EXPECT_EQ(request(23, at(200, 0)), reply(3));
}

TEST_F(virtual_disks_test, a_write_cut_off_by_the_link_writes_nothing_and_replies_nothing) {
    disks_.open_hdisk();
    EXPECT_EQ(request(24, at(0, 3), bytes(100, 0x42)), bytes{});
    EXPECT_EQ(fs::file_size(image(0)), 0u);
}

// A packet short of its five parameter bytes names no drive and sector, so
// it fails, even right after a longer packet left the bytes of a good
// request (drive 0, LSN 0) in the reader's buffer. A write still takes its
// data, so the stream stays in step.
TEST_F(virtual_disks_test, short_packets_fail_instead_of_using_stale_bytes) {
    disks_.open_hdisk();
    const bytes earlier = {0xAA, 0xFF, 0xFF, 40, 5, 0, 0, 0, 0, 0}; // no service: fills the buffer
    struct short_case {
        const char* what;
        bytes packet; // code, count, parameters, data
        bytes reply;
    };
    bytes write_4 = {24, 4, 0, 0, 0, 0};
    write_4.insert(write_4.end(), 256, 0x99);
    bytes write_0 = {24, 0};
    write_0.insert(write_0.end(), 256, 0x99);
    const short_case cases[] = {
        {"read with four bytes", {23, 4, 0, 0, 0, 0}, reply(3)},
        {"read with none", {23, 0}, reply(3)},
        {"write with four bytes", write_4, reply(4)},
        {"write with none", write_0, reply(4)},
    };
    for (const short_case& c : cases) {
        EXPECT_EQ(stream_in(earlier), bytes{}) << c.what;
        bytes in = {0xAA, 0xFF, 0xFF};
        in.insert(in.end(), c.packet.begin(), c.packet.end());
        in.push_back('z');
        rig_.sink.shown.clear();
        EXPECT_EQ(stream_in(in), c.reply) << c.what;
        EXPECT_EQ(rig_.sink.shown, bytes{'z'}) << c.what;
    }
    EXPECT_EQ(fs::file_size(image(0)), 0u);
    // The same request complete does reach the disk.
    EXPECT_EQ(stream_in({0xAA, 0xFF, 0xFF, 23, 5, 0, 0, 0, 0, 0}), reply(0, bytes(256, 0)));
}

TEST_F(virtual_disks_test, a_user_dir_outside_every_drive_fails_the_requests) {
    config_.set_user_dir("Q:\\disks\\");
    disks_.open_hdisk();
    EXPECT_FALSE(disks_.is_open(0));
    EXPECT_EQ(request(23, at(0, 0)), reply(3));
    EXPECT_EQ(request(24, at(0, 0), bytes(256, 1)), reply(4));
}

// Reads, writes, refusals and short packets, with text after them, come out
// the same however the Dragon's stream is cut into bursts: the same replies,
// the same text, the same image contents.
TEST(virtual_disks_stream, any_split_into_bursts_gives_the_same_outcome) {
    struct split_case {
        const char* what;
        bytes in;
    };
    const bytes data(256, 0xA5);
    const split_case cases[] = {
        {"read of an empty image", packet(23, at(0, 0)) + test::text_bytes("t")},
        {"write, then read it back", packet(24, at(0, 1), data) + packet(23, at(0, 1))},
        {"write to a disk not served", packet(24, at(2, 0), data) + test::text_bytes("t")},
        {"read with four parameter bytes", test::raw_packet(23, {0, 0, 0, 1}) + bytes{'t'}},
        {"text, escape bytes, then a read", bytes{'a', 0xAA, 0xFF, 'b'} + packet(23, at(1, 3))},
    };
    const auto open = [](protocol_rig& rig) { rig.assembly.disks.open_hdisk(); };
    const auto images = [](protocol_rig& rig) {
        return std::to_string(fs::file_size(rig.image(0))) + "/" +
               std::to_string(fs::file_size(rig.image(1))) + " " +
               std::to_string(file_bytes(rig.image(0)) == bytes(512, 0) ? 0 : 1);
    };
    for (const split_case& c : cases)
        test::expect_same_in_any_bursts(c.what, c.in, open, images);
    // And what the whole stream gives is right.
    const auto whole = test::expect_same_in_any_bursts("write then read", cases[1].in, open);
    EXPECT_EQ(whole.replies, reply(0) + reply(0, data));
}

std::string own_program_name() {
    std::ifstream in("/proc/self/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// A second server on the same user directory finds both images locked by the
// first: it names the holder, fails every request to them (taking a write's
// data so the stream stays in step) and changes nothing, while the first
// keeps serving. Once the first closes its disks, the second may have them.
TEST_F(virtual_disks_test, a_second_server_on_the_same_images_serves_none_of_them) {
    disks_.open_hdisk();
    ASSERT_TRUE(disks_.open_problems().empty());
    const bytes first_data(256, 0x5A);
    ASSERT_EQ(request(24, at(0, 0), first_data), reply(0));

    test::rig_options same_files;
    same_files.c_root = rig_.root();
    protocol_rig second_rig(same_files);
    virtual_disks& second = second_rig.assembly.disks;
    second.open_hdisk();
    const std::string holder =
        "in use by process " + std::to_string(::getpid()) + " (" + own_program_name() + ")";
    ASSERT_EQ(second.open_problems().size(), 2u);
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(second.open_problems()[static_cast<std::size_t>(n)],
                  "disk image HDISK" + std::to_string(n) + ".BIN is " + holder +
                      ", not served (in " + (rig_.root() / "mi_korda").string() + ")");
        EXPECT_FALSE(second.is_open(n));
    }
    bytes expected = reply(4);
    const bytes read_reply = reply(3);
    expected.insert(expected.end(), read_reply.begin(), read_reply.end());
    EXPECT_EQ(second_rig.send(packet(24, at(0, 0), bytes(256, 0xEE)) + packet(23, at(0, 0))),
              expected);
    EXPECT_EQ(second_rig.link.pending_input(), 0u);
    EXPECT_EQ(file_bytes(image(0)), first_data);

    // The first keeps serving, and opening again does not lock itself out.
    EXPECT_EQ(request(23, at(0, 0)), reply(0, first_data));
    disks_.open_hdisk();
    EXPECT_TRUE(disks_.open_problems().empty());
    EXPECT_EQ(request(24, at(1, 0), first_data), reply(0));

    disks_.close_hdisk();
    second.open_hdisk();
    EXPECT_TRUE(second.open_problems().empty());
    EXPECT_TRUE(second.is_open(0));
    EXPECT_TRUE(second.is_open(1));
    second.close_hdisk();
}

// The disk tool reading an image (a shared lock) or writing it (exclusive)
// keeps the server from serving that image; the other disk is served.
TEST_F(virtual_disks_test, an_image_the_disk_tool_holds_is_not_served) {
    for (const lock_mode mode : {lock_mode::shared, lock_mode::exclusive}) {
        SCOPED_TRACE(mode == lock_mode::shared ? "shared" : "exclusive");
        std::ofstream(image(1), std::ios::binary) << "tool";
        const int fd = ::open(image(1).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        auto tool = image_lock::try_lock(fd, mode, nullptr);
        ::close(fd);
        ASSERT_TRUE(tool.has_value());
        disks_.open_hdisk();
        ASSERT_EQ(disks_.open_problems().size(), 1u);
        EXPECT_TRUE(disks_.open_problems()[0].starts_with("disk image HDISK1.BIN is in use by "))
            << disks_.open_problems()[0];
        EXPECT_TRUE(disks_.is_open(0));
        EXPECT_FALSE(disks_.is_open(1));
        EXPECT_EQ(request(24, at(1, 0), bytes(256, 1)), reply(4));
        EXPECT_EQ(file_bytes(image(1)), (bytes{'t', 'o', 'o', 'l'}));
        disks_.close_hdisk();
    }
}

} // namespace
} // namespace mk
