// The file control blocks: block numbering, files, directory listings and the
// serial port by name, handle numbers outside 0-9, and the name operations
// confined to the mapped drives. Real files under a temporary C: and D:; the
// serial driver runs over a fake line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/fake_serial_line.hpp"
#include "platform/event_pump.hpp"
#include "services/file_table.hpp"
#include "temp_dir.hpp"

namespace mk {
namespace {

namespace fs = std::filesystem;

// The last argument of read_file and write_file: line transfers can end early at a line ending,
// block transfers go by the count.
constexpr transfer_mode line = transfer_mode::line;
constexpr transfer_mode block = transfer_mode::block;

// Builds the table on real directories and a fake serial line. The drives, the driver and the
// table are held by pointer because SetUp has to create the directories before the drive table is
// made.
class file_table_test : public ::testing::Test {
  protected:
    void SetUp() override {
        // Changing the current directory through the table moves the working directory of the
        // whole process, so the old one is kept for TearDown.
        saved_cwd_ = fs::current_path();
        base_ = scratch_.path();
        fs::create_directories(base_ / "c" / "Sub");
        fs::create_directories(base_ / "d");
        put("outside.txt", "secret"); // beside the drives, never reachable
        drives_ = std::make_unique<drive_table>((base_ / "c").string());
        drives_->map('D', (base_ / "d").string());
        drives_->start_at_working_directory(); // cwd outside the drives: C:\ current
        serial_ = std::make_unique<serial_driver>(line_, pump_);
        // Last, because it is built on the other two.
        files_ = std::make_unique<file_table>(*drives_, *serial_);
    }
    void TearDown() override {
        // Blocks go first, while the driver and the files still exist; then the process leaves the
        // scratch directory, so the next test does not start in one that is about to be removed.
        files_->close_all();
        fs::current_path(saved_cwd_);
    }

    // Paths start at the scratch directory, not at a drive: "c/a.txt" is on C:, and a bare
    // "outside.txt" lies beside the drives. The stream is a temporary that closes at the end of
    // the statement, so the content is on disk when this returns.
    void put(const std::string& rel, const std::string& content) {
        std::ofstream(base_ / rel, std::ios::binary) << content;
    }
    // Reads by a stream of its own, so it sees what the system has and not what an open block
    // still buffers. A missing file gives an empty string just like an empty one; tests that need
    // to tell them apart ask fs::exists.
    std::string get(const std::string& rel) const {
        std::ifstream in(base_ / rel, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Returns the block number even when the open is expected to fail, because a failed open still
    // reports the block it tried. A result of -1 means that no number was reported.
    std::int8_t open(const std::string& name, const char* mode, bool expected = true) {
        std::int8_t fcb = -1;
        EXPECT_EQ(files_->open_file(name, mode, fcb), expected) << name << " " << mode;
        return fcb;
    }
    std::string read(std::int8_t fcb, std::uint16_t room, transfer_mode mode, bool& result) {
        // One byte more than the room keeps space behind the data and gives a room of 0 a real
        // buffer. The 0xEE filling shows up in the result if the count claims bytes that were not
        // written.
        std::vector<std::uint8_t> buf(std::size_t{room} + 1, 0xEE);
        // Goes in as the room and comes back as the bytes delivered, also when the read fails, so
        // partial data can be checked.
        std::uint16_t count = room;
        result = files_->read_file(fcb, buf.data(), count, mode);
        return std::string(buf.begin(), buf.begin() + count);
    }
    // Takes the text by value because the call wants a writable buffer, and adds the NUL that can
    // end a line write. The caller chooses count separately from the text: "abc\r\n" with 4 stands
    // for a line whose LF was put behind the counted bytes.
    bool write(std::int8_t fcb, std::string data, std::uint16_t& count, transfer_mode mode) {
        data.push_back('\0');
        return files_->write_file(fcb, reinterpret_cast<std::uint8_t*>(data.data()), count, mode);
    }
    // Leaves ports 3 and 4 without settings, which the sharing test needs.
    void configure_ports() {
        files_->set_com_config(1, 6, 8, 0, 1);
        files_->set_com_config(2, 6, 8, 0, 1);
    }
    // Asks for entries in rising order, which lets the listing go forward without rewinding, and
    // stops at the first failure. The listing is past its end afterwards.
    std::vector<std::string> listing(std::int8_t fcb) {
        std::vector<std::string> names;
        std::string name;
        for (std::uint16_t i = 0; files_->read_dir_entry(fcb, i, name); ++i)
            names.push_back(name);
        return names;
    }

    fs::path saved_cwd_;
    test::temp_dir scratch_{"mk_ftable"};
    fs::path base_;
    // Members are destroyed in reverse order, so the table goes before the driver and the drives
    // it was built on, and the driver before this pump and the line.
    null_event_pump pump_;
    test::fake_serial_line line_;
    std::unique_ptr<drive_table> drives_;
    std::unique_ptr<serial_driver> serial_;
    std::unique_ptr<file_table> files_;
};

// One file may be open in several blocks, so a single file is enough to fill the table. Freeing 0
// while 1 is in use shows that the lowest number is taken and not the next one.
TEST_F(file_table_test, hands_out_the_lowest_free_block_and_at_most_ten) {
    put("c/a.txt", "a");
    EXPECT_EQ(open("a.txt", "rb"), 0);
    EXPECT_EQ(open("a.txt", "rb"), 1);
    files_->close_file(0);
    EXPECT_EQ(open("a.txt", "rb"), 0);
    for (int fcb = 2; fcb < 10; ++fcb)
        EXPECT_EQ(open("a.txt", "rb"), fcb);
    // An odd starting value, so it is visible that an open with no free block leaves the number
    // alone.
    std::int8_t fcb = 42;
    EXPECT_FALSE(files_->open_file("a.txt", "rb", fcb));
    EXPECT_EQ(fcb, 42); // no block to name
}

// Both failures report block 1, as 0 is taken, and the successful open afterwards gets 1 as well,
// so neither failure used the block up.
TEST_F(file_table_test, a_failed_open_names_the_block_it_tried_and_leaves_it_free) {
    put("c/a.txt", "a");
    open("a.txt", "rb");
    EXPECT_EQ(open("missing.txt", "rb", false), 1);
    EXPECT_EQ(files_->in_use(1), block_kind::free);
    EXPECT_EQ(open("a.txt", "bogus", false), 1); // not a mode a stream takes
    EXPECT_EQ(open("a.txt", "rb"), 1);
}

TEST_F(file_table_test, names_the_serial_ports_by_the_com_rule) {
    files_->set_com_config(2, 6, 8, 0, 1);
    struct row {
        const char* name;
        bool result;
        block_kind kind;
    };
    // What makes a port name is COM in either case, a character and a colon; text after the colon
    // is ignored. Without the colon, "COM2" and "COM2x" are files. With it, a number outside the
    // ports or without settings fails and does not fall back to a file of that name.
    const row rows[] = {
        {"com2:", true, block_kind::serial}, {"COM2:extra", true, block_kind::serial},
        {"CoM2:", true, block_kind::serial}, {"COM2", true, block_kind::file},
        {"COM2x", true, block_kind::file},   {"COM5:", false, block_kind::free},
        {"COM0:", false, block_kind::free},  {"COMx:", false, block_kind::free},
        {"COM1:", false, block_kind::free}, // never configured
    };
    for (const row& r : rows) {
        std::int8_t fcb = -1;
        EXPECT_EQ(files_->open_file(r.name, "w+b", fcb), r.result) << r.name;
        EXPECT_EQ(files_->in_use(fcb), r.kind) << r.name;
        // Lets the port go after each row. A port left open would be shared by the next one, and
        // COM1: would then succeed without settings.
        files_->close_file(fcb);
    }
    EXPECT_TRUE(fs::exists(base_ / "c" / "COM2")); // an ordinary file
    EXPECT_EQ(files_->com_config(2).irq, 0);       // the stored settings stay as given
}

// While a port is open, later serial opens join it whatever number they name: COM1: and COM4: both
// end up on the line at 0x2F8 that COM2: opened.
TEST_F(file_table_test, serial_blocks_share_the_port_opened_first) {
    configure_ports();
    const std::int8_t first = open("COM2:", "rb");
    const std::int8_t second = open("COM1:", "rb");
    const std::int8_t third = open("COM4:", "rb"); // never configured, but shares
    EXPECT_EQ(line_.opens, 1);
    EXPECT_EQ(line_.last_adrs, 0x2F8);
    // The block that opened the port goes first, which shows that the port belongs to the blocks
    // still using it and not to its opener.
    files_->close_file(first);
    files_->close_file(third);
    EXPECT_TRUE(line_.is_open());
    files_->close_file(second);
    EXPECT_FALSE(line_.is_open());
    EXPECT_EQ(open("COM4:", "rb", false), 0); // alone again: needs its own settings
}

// The stored settings of the port opened are what its line is programmed
// with: 9600 baud (divisor 12), 7 bits, even parity, 2 stop bits.
TEST_F(file_table_test, a_serial_port_opens_with_its_stored_settings) {
    // The arguments are port, baud, bits, parity and stop bits. The divisor is 115200 / 9600 = 12.
    // In the line control byte, 0x1E is binary 11110: 10 in the low two bits for 7 data bits, then
    // one bit each for the second stop bit, parity on and even parity.
    files_->set_com_config(3, 6, 7, 2, 2);
    open("COM3:", "rb");
    EXPECT_EQ(line_.last_adrs, 0x3E8);
    EXPECT_EQ(line_.last_program.divisor, 12);
    EXPECT_EQ(line_.last_program.line_control, 0x1E);
}

TEST_F(file_table_test, refused_serial_settings_and_devices_fail_the_open) {
    files_->set_com_config(1, 11, 8, 0, 1); // no such baud rate
    open("COM1:", "rb", false);
    // Good settings this time, so the second failure can only come from the device. The block has
    // to be free after both kinds.
    files_->set_com_config(1, 6, 8, 0, 1);
    line_.refuse_open = true;
    open("COM1:", "rb", false);
    EXPECT_EQ(files_->in_use(0), block_kind::free);
}

// Line reads on the port end at the first LF that has a CR somewhere before it, or when the count
// is full. Unlike line reads of files, they deliver the full count and not one byte less.
TEST_F(file_table_test, serial_reads_end_by_count_or_at_an_lf_after_a_cr) {
    configure_ports();
    const std::int8_t fcb = open("COM1:", "rb");
    struct row {
        std::string arriving;
        transfer_mode mode;
        std::string expected;
    };
    // In the first row the LF after "a" has no CR yet, so the line goes on. In the second the CR
    // need not stand directly before the LF. Twelve LFs without a CR end by the count of 10, and a
    // block read takes its 10 bytes straight across a line ending.
    const row rows[] = {
        {"a\nb\r\nrest", line, "a\nb\r\n"},
        {"a\rb\nrest", line, "a\rb\n"},
        {std::string(12, '\n'), line, std::string(10, '\n')},
        {"\r\nabcdefghij", block, "\r\nabcdefgh"},
    };
    for (const row& r : rows) {
        // Each row leaves bytes behind, which would otherwise become the start of the next one.
        serial_->flush_232_rcv();
        line_.deliver(r.arriving);
        bool result = false;
        EXPECT_EQ(read(fcb, 10, r.mode, result), r.expected) << r.arriving;
        EXPECT_TRUE(result);
        // What the read did not need has to stay queued: of the nine bytes in the first row five
        // are taken and "rest" remains.
        EXPECT_EQ(serial_->char_ready_232(),
                  static_cast<int>(r.arriving.size() - r.expected.size()));
    }
}

TEST_F(file_table_test, a_serial_read_that_no_byte_will_finish_fails_with_what_came) {
    configure_ports();
    const std::int8_t fcb = open("COM1:", "rb");
    line_.deliver("abc");
    // Unplugged after the three bytes arrived, so they are still delivered, while the seven
    // missing ones can't come any more. The read has to notice that and not wait for ever.
    line_.unplug();
    bool result = true;
    EXPECT_EQ(read(fcb, 10, block, result), "abc");
    EXPECT_FALSE(result);
}

TEST_F(file_table_test, a_serial_read_gives_up_when_the_program_stops) {
    configure_ports();
    const std::int8_t fcb = open("COM1:", "rb");
    line_.deliver("x");
    // Stops the program before the read starts. The byte already there is still handed over, and
    // the failure tells the caller that the other four did not come.
    pump_.request_stop();
    bool result = true;
    EXPECT_EQ(read(fcb, 5, line, result), "x");
    EXPECT_FALSE(result);
}

// A line write ends with its CR and adds no LF on the port: of "ab\r\nxy" three bytes go out and
// the count drops from 6 to 3. The block write sends the same six bytes unchanged.
TEST_F(file_table_test, serial_line_writes_stop_after_the_first_cr) {
    configure_ports();
    const std::int8_t fcb = open("COM1:", "wb");
    std::uint16_t count = 6;
    EXPECT_TRUE(write(fcb, "ab\r\nxy", count, line));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(line_.sent_text(), "ab\r");
    // Set again because the call before replaced it with the number sent.
    count = 6;
    EXPECT_TRUE(write(fcb, "ab\r\nxy", count, block));
    EXPECT_EQ(count, 6);
    EXPECT_EQ(line_.sent_text(), "ab\rab\r\nxy");
}

TEST_F(file_table_test, a_serial_write_that_cannot_be_queued_fails_with_what_was_sent) {
    configure_ports();
    const std::int8_t fcb = open("COM1:", "wb");
    // Nothing leaves the queue now, so it fills after queue_size bytes and the last 5 have nowhere
    // to go. The count must report the bytes accepted, not the bytes asked for.
    line_.auto_drain = false;
    line_.unplug();
    std::vector<std::uint8_t> data(serial_driver::queue_size + 5, 'z');
    std::uint16_t count = static_cast<std::uint16_t>(data.size());
    EXPECT_FALSE(files_->write_file(fcb, data.data(), count, block));
    EXPECT_EQ(count, serial_driver::queue_size);
}

// For a port, size means the bytes waiting, so it changes as input comes and goes. Position, seek
// and setting a size have no meaning there and fail, even for 0.
TEST_F(file_table_test, a_serial_block_reports_waiting_input_and_has_no_position) {
    configure_ports();
    const std::int8_t fcb = open("COM1:", "rb");
    EXPECT_FALSE(files_->device_ready(fcb));
    line_.deliver("12345");
    std::uint32_t value = 0;
    EXPECT_TRUE(files_->get_file_size(fcb, value));
    EXPECT_EQ(value, 5u);
    EXPECT_TRUE(files_->device_ready(fcb));
    EXPECT_FALSE(files_->end_of_file(fcb));
    EXPECT_FALSE(files_->get_file_posn(fcb, value));
    EXPECT_FALSE(files_->seek_file(fcb, 0));
    EXPECT_FALSE(files_->set_file_size(fcb, 0));
}

// A short read delivers what there is and still returns false; the count says how much is valid.
// The end is a mark set by that read, so a seek removes it, and reading exactly the four bytes
// present succeeds.
TEST_F(file_table_test, a_short_block_read_sets_end_of_file_until_a_seek) {
    put("c/four.bin", "wxyz");
    const std::int8_t fcb = open("four.bin", "rb");
    EXPECT_FALSE(files_->end_of_file(fcb));
    bool result = true;
    EXPECT_EQ(read(fcb, 10, block, result), "wxyz");
    EXPECT_FALSE(result);
    EXPECT_TRUE(files_->end_of_file(fcb));
    EXPECT_TRUE(files_->seek_file(fcb, 0));
    EXPECT_FALSE(files_->end_of_file(fcb));
    EXPECT_EQ(read(fcb, 4, block, result), "wxyz");
    EXPECT_TRUE(result);
}

TEST_F(file_table_test, line_reads_follow_fgets_and_count_every_byte_taken) {
    put("c/lines.txt", std::string("abcde\r\nfghij"));
    // The length is given because the text contains a NUL, at which a string made from the plain
    // literal would end.
    put("c/nul.txt", std::string("ab\0cd\nz", 7));
    struct row {
        const char* file;
        std::vector<std::uint16_t> rooms;
        std::vector<std::string> lines;
        std::vector<bool> results;
    };
    // A room of n takes at most n - 1 bytes, so 4 gives "abc", and both 1 and 0 succeed with
    // nothing. A last line without an ending is a success; only the read that finds no byte fails.
    // In nul.txt the first line counts 6, with the NUL as one of them.
    const row rows[] = {
        {"lines.txt", {10, 10, 10}, {"abcde\r\n", "fghij", ""}, {true, true, false}},
        {"lines.txt", {1, 0, 4}, {"", "", "abc"}, {true, true, true}},
        {"nul.txt", {80, 80}, {std::string("ab\0cd\n", 6), "z"}, {true, true}},
    };
    for (const row& r : rows) {
        const std::int8_t fcb = open(r.file, "rb");
        for (std::size_t i = 0; i < r.rooms.size(); ++i) {
            // Starts as the opposite of what is expected, so a call that left it untouched would
            // be caught.
            bool result = !r.results[i];
            EXPECT_EQ(read(fcb, r.rooms[i], line, result), r.lines[i]) << r.file << " #" << i;
            EXPECT_EQ(result, r.results[i]) << r.file << " #" << i;
        }
        files_->close_file(fcb);
    }
}

// Each write is checked through a second stream while the block is still open, so the bytes must
// have left the block's own buffer by the time the call returns.
TEST_F(file_table_test, writes_are_with_the_system_as_soon_as_they_are_acknowledged) {
    const std::int8_t fcb = open("out.txt", "w+b");
    std::uint16_t count = 4;
    // The count is 4 but five bytes are written: a line write may take one byte beyond the count,
    // where the caller has put the LF.
    EXPECT_TRUE(write(fcb, "abc\r\n", count, line)); // a line write's text, LF added
    EXPECT_EQ(count, 5);
    EXPECT_EQ(get("c/out.txt"), "abc\r\n");
    count = 3;
    EXPECT_TRUE(write(fcb, "xyz", count, block));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(get("c/out.txt"), "abc\r\nxyz");
    std::uint32_t size = 0;
    EXPECT_TRUE(files_->get_file_size(fcb, size));
    EXPECT_EQ(size, 8u);
    EXPECT_TRUE(files_->get_file_posn(fcb, size));
    EXPECT_EQ(size, 8u);
}

// Without a NUL to end it, a line write takes count + 1 bytes, here "abcde" from a count of 4. A
// caller's buffer must therefore hold at least that many.
TEST_F(file_table_test, a_line_write_never_reads_past_the_line_ending_it_may_have_gained) {
    const std::int8_t fcb = open("out.txt", "wb");
    std::uint8_t data[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}; // no NUL at all
    std::uint16_t count = 4;
    EXPECT_TRUE(files_->write_file(fcb, data, count, line));
    EXPECT_EQ(count, 5);
    EXPECT_EQ(get("c/out.txt"), "abcde");
}

// A stream reads more than it is asked for, so the bytes after "01" may already be buffered when
// the size changes. The read that follows must end at the new size, with "23", and go on from
// position 2.
TEST_F(file_table_test, set_file_size_cuts_and_extends_without_stale_bytes) {
    put("c/data.bin", "0123456789");
    const std::int8_t fcb = open("data.bin", "r+b");
    bool result = false;
    EXPECT_EQ(read(fcb, 2, block, result), "01"); // the stream has read ahead
    EXPECT_TRUE(files_->set_file_size(fcb, 4));
    EXPECT_EQ(read(fcb, 10, block, result), "23");
    EXPECT_TRUE(files_->set_file_size(fcb, 6));
    // The two bytes gained by extending are NULs and not the old "45".
    EXPECT_EQ(get("c/data.bin"), std::string("0123\0\0", 6));
    std::uint32_t size = 0;
    EXPECT_TRUE(files_->get_file_size(fcb, size));
    EXPECT_EQ(size, 6u);
}

// The three kinds differ before anything is read: a file, even an empty one, is not at its end
// until a read has met it, while a listing and a free block report the end at once.
TEST_F(file_table_test, end_of_file_by_kind_of_block) {
    put("c/empty.txt", "");
    const std::int8_t file = open("empty.txt", "rb");
    const std::int8_t dir = open("", "rdir");
    EXPECT_FALSE(files_->end_of_file(file));
    EXPECT_TRUE(files_->end_of_file(dir));
    EXPECT_TRUE(files_->end_of_file(5)); // free
    bool result = true;
    read(file, 1, block, result);
    EXPECT_TRUE(files_->end_of_file(file));
}

TEST_F(file_table_test, block_numbers_outside_zero_to_nine_act_as_free_blocks) {
    put("c/a.txt", "abc");
    open("a.txt", "r+b");
    // Covers the full range of the type. Block 0 is left out because it holds the open file; 1 to
    // 9 are free and the others are no blocks at all, and both must answer alike.
    for (int n = -128; n <= 127; ++n) {
        const auto fcb = static_cast<std::int8_t>(n);
        if (fcb == 0) continue;
        std::uint8_t buf[4] = {'q', 'q', 'q', 0};
        std::uint16_t count = 3;
        std::uint32_t value = 7;
        std::string name;
        EXPECT_FALSE(files_->read_file(fcb, buf, count, block)) << n;
        // Restored because the failed read may have changed it, and the write should be refused
        // for its block and not for an empty count.
        count = 3;
        EXPECT_FALSE(files_->write_file(fcb, buf, count, line)) << n;
        EXPECT_FALSE(files_->seek_file(fcb, 1)) << n;
        EXPECT_FALSE(files_->get_file_size(fcb, value)) << n;
        EXPECT_FALSE(files_->get_file_posn(fcb, value)) << n;
        EXPECT_FALSE(files_->set_file_size(fcb, 0)) << n;
        EXPECT_FALSE(files_->read_dir_entry(fcb, 0, name)) << n;
        EXPECT_FALSE(files_->device_ready(fcb)) << n;
        // The two calls that succeed on a free block: it counts as being at its end, and closing
        // it is no error.
        EXPECT_TRUE(files_->end_of_file(fcb)) << n;
        EXPECT_TRUE(files_->close_file(fcb)) << n;
        EXPECT_EQ(files_->in_use(fcb), block_kind::free) << n;
    }
    EXPECT_EQ(files_->in_use(0), block_kind::file);
    // The file in block 0 is still open and unchanged, so no number was mapped onto it by a sign
    // or an overflow.
    EXPECT_EQ(get("c/a.txt"), "abc");
}

// After entry n the next request in order, n + 1, moves forward; a repeat or a lower number starts
// over and skips ahead. Either way a number has to give the same name.
TEST_F(file_table_test, directory_entries_in_order_cost_one_take_and_others_rewind) {
    put("c/Sub/one", "");
    put("c/Sub/two", "");
    const std::int8_t fcb = open("C:\\SUB", "RDir");
    const std::vector<std::string> names = listing(fcb);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{".", "..", "one", "two"}));
    std::string name;
    // The listing has run to its end here, so this needs a rewind.
    EXPECT_TRUE(files_->read_dir_entry(fcb, 1, name));
    EXPECT_EQ(name, names[1]);
    EXPECT_TRUE(files_->read_dir_entry(fcb, 1, name)); // a repeat rewinds and skips
    EXPECT_EQ(name, names[1]);
    EXPECT_FALSE(files_->read_dir_entry(fcb, 9, name));
    EXPECT_FALSE(files_->read_dir_entry(fcb, 9, name));
    // The highest entry number, one step before a 16-bit counter returns to 0; the request for
    // entry 0 after it must rewind and not be taken for the next in order.
    EXPECT_FALSE(files_->read_dir_entry(fcb, 65535, name));
    EXPECT_TRUE(files_->read_dir_entry(fcb, 0, name)); // after the counter wrapped
    EXPECT_EQ(name, names[0]);
    std::uint32_t size = 0;
    EXPECT_FALSE(files_->get_file_size(fcb, size)); // a listing has no size
}

TEST_F(file_table_test, a_listing_names_a_directory_the_dos_way) {
    put("c/top.txt", "");
    put("c/Sub/inner.txt", "");
    put("d/dee.txt", "");
    // Makes the current directory of C: differ from its root, so the rows can tell "C:" from
    // "C:\".
    ASSERT_TRUE(files_->change_dir("sub"));
    struct row {
        const char* name;
        const char* holds;
    };
    // An empty name and a drive without a backslash mean the current directory of that drive,
    // which for D: is still its root. A leading backslash starts at the root, and a trailing one
    // is ignored.
    const row rows[] = {
        {"", "inner.txt"}, {"C:", "inner.txt"}, {"C:\\", "top.txt"},      {"c:/", "top.txt"},
        {"..", "top.txt"}, {"D:", "dee.txt"},   {"\\SUB\\", "inner.txt"},
    };
    for (const row& r : rows) {
        const std::int8_t fcb = open(r.name, "rdir");
        const std::vector<std::string> names = listing(fcb);
        EXPECT_NE(std::find(names.begin(), names.end(), r.holds), names.end()) << r.name;
        files_->close_file(fcb);
    }
    // A listing needs a directory on a mapped drive: a file's name and an unmapped drive are both
    // refused.
    open("C:\\top.txt", "rdir", false);
    open("Q:\\", "rdir", false);
}

TEST_F(file_table_test, listings_pass_over_names_too_long_to_send) {
    // With its CR this name makes 255, the most a one-byte length can say; the one below would
    // need 256.
    const std::string longest(254, 'n');
    const std::string too_long(255, 'm');
    put("d/" + longest, "");
    put("d/" + too_long, "");
    const std::int8_t fcb = open("D:\\", "rdir");
    const std::vector<std::string> names = listing(fcb);
    EXPECT_NE(std::find(names.begin(), names.end(), longest), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), too_long), names.end());
}

TEST_F(file_table_test, names_never_reach_outside_the_mapped_drives) {
    put("c/README.txt", "hello");
    put("c/Sub/File.txt", "inner");
    struct row {
        const char* name;
        const char* content; // nullptr: the open fails
    };
    // A ".." at the root stays there, so "..\..\outside.txt" looks for outside.txt on C:, where
    // there is none, although the file exists two steps away on the host. The README row climbs
    // just as far and succeeds, because the name it ends at exists on C:.
    const row rows[] = {
        {"readme.TXT", "hello"},
        {"C:\\SUB\\file.TXT", "inner"},
        {"c:/sub/FILE.txt", "inner"},
        {"Sub\\..\\..\\README.txt", "hello"},
        {"..\\..\\outside.txt", nullptr},
        {"..\\..\\..\\etc\\passwd", nullptr},
        {"Q:\\README.txt", nullptr},
        {"C:\\Sub", nullptr}, // a directory is no file
        {"", nullptr},
    };
    for (const row& r : rows) {
        std::int8_t fcb = -1;
        const bool ok = files_->open_file(r.name, "rb", fcb);
        EXPECT_EQ(ok, r.content != nullptr) << r.name;
        if (ok) {
            bool result = false;
            // Both files hold exactly five characters, so this reads each one whole.
            EXPECT_EQ(read(fcb, 5, block, result), r.content) << r.name;
        }
        files_->close_file(fcb);
    }
    std::int8_t fcb = -1;
    // The length of 12 keeps the NUL and the x in the name. Cut at the NUL it would be README.txt,
    // which exists, so the refusal shows that the whole name is judged.
    EXPECT_FALSE(files_->open_file(std::string("README.txt\0x", 12), "rb", fcb));
    // Writing follows the same rule: the file is made in the root of C:, and outside.txt beside
    // the drives stays as it was.
    open("..\\..\\x", "wb");
    EXPECT_TRUE(fs::exists(base_ / "c" / "x"));
    EXPECT_EQ(get("outside.txt"), "secret");
}

// Opening a pipe for reading normally waits until someone opens it for writing. No one does here,
// so a table that just opened the name would hang the test.
TEST_F(file_table_test, a_fifo_is_refused_without_waiting_for_a_writer) {
    ASSERT_EQ(::mkfifo((base_ / "c" / "pipe").c_str(), 0600), 0);
    for (const char* mode : {"rb", "r+b", "wb", "w+b"})
        open("pipe", mode, false);
}

TEST_F(file_table_test, change_dir_follows_the_drive_steps) {
    fs::create_directories(base_ / "d" / "Deep");
    struct row {
        const char* name;
        bool result;
        const char* current_after;
    };
    // Each row starts where the one before it ended, and the order matters. "C:" returns to C:\Sub
    // because a drive keeps its directory. "D:\missing" fails and yet leaves D: current, since the
    // drive is changed before the directory is looked for; "deep" then works from there. Results
    // show the spelling on disk.
    const row rows[] = {
        {"", true, "C:\\"},
        {"sub", true, "C:\\Sub"},
        {"C:", true, "C:\\Sub"},
        {"d:", true, "D:\\"},
        {"c:\\", true, "C:\\"},
        {"Q:", false, "C:\\"},
        {"D:\\missing", false, "D:\\"},
        {"deep", true, "D:\\Deep"},
        {"C:SUB", true, "C:\\Sub"},
        {"..\\..\\..", true, "C:\\"},
        {":x", false, "C:\\"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(files_->change_dir(r.name), r.result) << r.name;
        std::string current;
        EXPECT_TRUE(files_->get_current_dir(current));
        EXPECT_EQ(current, r.current_after) << r.name;
    }
}

TEST_F(file_table_test, relative_names_follow_the_current_directory) {
    ASSERT_TRUE(files_->change_dir("C:\\SUB"));
    open("new.txt", "wb");
    EXPECT_TRUE(fs::exists(base_ / "c" / "Sub" / "new.txt"));
    EXPECT_TRUE(files_->make_dir("made"));
    EXPECT_TRUE(fs::is_directory(base_ / "c" / "Sub" / "made"));
    // The process itself has moved too, which is why the fixture restores the working directory.
    EXPECT_EQ(fs::current_path(), base_ / "c" / "Sub");
}

TEST_F(file_table_test, a_current_directory_too_long_to_send_is_not_reported) {
    const std::string part(100, 'p');
    fs::create_directories(base_ / "c" / part / part / part);
    ASSERT_TRUE(files_->change_dir(part + "\\" + part));
    std::string current = "unchanged";
    // Three characters for "C:\", 100, a backslash and 100 more.
    EXPECT_TRUE(files_->get_current_dir(current)); // 204 characters
    // One level further makes 305, too long to report. The change itself succeeds, so being in a
    // directory and being able to name it are separate matters.
    ASSERT_TRUE(files_->change_dir(part));
    EXPECT_FALSE(files_->get_current_dir(current));
}

TEST_F(file_table_test, name_operations_stay_on_the_drives_and_spare_their_roots) {
    fs::create_directories(base_ / "c" / "full");
    put("c/full/f", "");
    put("c/gone.txt", "");
    struct row {
        const char* op;
        const char* name;
        bool result;
    };
    // The rows build on each other: gone.txt can be deleted once, and "new" blocks "NEW" until it
    // is deleted. The roots are named as "C:\", as ".." from the root and as "C:\Sub\..", and each
    // form is refused.
    const row rows[] = {
        {"delete_file", "GONE.TXT", true}, {"delete_file", "gone.txt", false},
        {"delete_file", "sub", false},     {"delete_file", "..\\..\\outside.txt", false},
        {"make_dir", "new", true},         {"make_dir", "NEW", false},
        {"make_dir", "Q:\\new", false},    {"make_dir", "..\\..\\up", true}, // lands in C:\ .
        {"delete_dir", "new", true},       {"delete_dir", "full", false},
        {"delete_dir", "C:\\", false},     {"delete_dir", "..", false},
        {"delete_dir", "D:\\", false},     {"delete_dir", "C:\\Sub\\..", false},
        {"delete_dir", "Q:\\x", false},    {"delete_dir", "missing", false},
    };
    for (const row& r : rows) {
        const std::string op = r.op;
        const bool got = op == "delete_file" ? files_->delete_file(r.name)
                         : op == "make_dir"  ? files_->make_dir(r.name)
                                             : files_->delete_dir(r.name);
        EXPECT_EQ(got, r.result) << r.op << " " << r.name;
    }
    EXPECT_TRUE(fs::is_directory(base_ / "c" / "up"));
    EXPECT_TRUE(fs::is_directory(base_ / "c"));
    EXPECT_TRUE(fs::is_directory(base_ / "d"));
    EXPECT_TRUE(fs::exists(base_ / "outside.txt"));
}

// D: remembers its directory while C: is the current drive, so the directory is still in use and
// can't go. Moving D: to its root releases it.
TEST_F(file_table_test, the_current_directory_of_a_drive_cannot_be_removed) {
    fs::create_directories(base_ / "d" / "here");
    ASSERT_TRUE(files_->change_dir("D:\\HERE"));
    ASSERT_TRUE(files_->change_dir("C:"));
    EXPECT_FALSE(files_->delete_dir("D:\\here"));
    ASSERT_TRUE(files_->change_dir("D:\\"));
    EXPECT_TRUE(files_->delete_dir("D:\\here"));
}

// Ports 0 and 5 lie just outside the range, and storing them must not spill into a neighbour. A
// comport of 0 marks a port without settings.
TEST_F(file_table_test, set_com_config_stores_ports_one_to_four_only) {
    files_->set_com_config(0, 1, 2, 3, 4);
    files_->set_com_config(5, 1, 2, 3, 4);
    for (int port = 1; port <= 4; ++port)
        EXPECT_EQ(files_->com_config(port).comport, 0) << port;
    files_->set_com_config(3, 6, 7, 2, 1);
    const serial_232_t& c = files_->com_config(3);
    EXPECT_EQ(c.comport, 3);
    EXPECT_EQ(c.irq, 0);
    EXPECT_EQ(c.baud, 6);
    EXPECT_EQ(c.bits, 7);
    EXPECT_EQ(c.parity, 2);
    EXPECT_EQ(c.stops, 1);
}

// Opens one block of each kind, as each has something different to release: the port, a stream and
// a listing.
TEST_F(file_table_test, close_all_frees_every_block_and_lets_the_port_go) {
    configure_ports();
    open("COM1:", "rb");
    open("kept.txt", "wb");
    open("", "rdir");
    files_->close_all();
    for (std::int8_t fcb = 0; fcb < file_table::max_blocks; ++fcb)
        EXPECT_EQ(files_->in_use(fcb), block_kind::free);
    EXPECT_FALSE(line_.is_open());
    EXPECT_TRUE(fs::exists(base_ / "c" / "kept.txt"));
}

// Symbolic links inside drive C: — to the machine's root, out of the drive
// by a relative path, to a name outside that does not exist yet, and back
// into the drive both ways. Those staying inside work as their targets; the
// others are names that do not exist, for every operation.
class file_table_links : public file_table_test {
  protected:
    // The base fixture has to run first, since it creates the directories these links are placed
    // in.
    void SetUp() override {
        file_table_test::SetUp();
        fs::create_directories(base_ / "outdir" / "deep");
        put("c/Sub/in.txt", "inside");
        fs::create_symlink("/", base_ / "c" / "ROOT");
        // A relative target is resolved from the directory holding the link, so this leads from c
        // to outdir beside it.
        fs::create_symlink("../outdir", base_ / "c" / "UP");
        // Its target does not exist. Following it on a create would make the file outside, where
        // no existing file would have given the escape away.
        fs::create_symlink(base_ / "outdir" / "new.txt", base_ / "c" / "NEWOUT");
        fs::create_symlink(base_ / "c" / "Sub", base_ / "c" / "ABSIN");
        fs::create_symlink("Sub", base_ / "c" / "RELIN");
        fs::create_symlink("Sub/in.txt", base_ / "c" / "FILEIN");
    }
};

TEST_F(file_table_links, links_work_inside_the_drive_and_lead_nowhere_outside_it) {
    // An absolute host path; put behind C:\ROOT it forms a name that would reach the file if the
    // link to / were followed. It works as part of a name because '/' separates like a backslash.
    const std::string outside = (base_ / "outside.txt").string();
    struct link_case {
        const char* name;
        std::function<bool()> operation;
        bool expected;
    };
    std::int8_t fcb = -1;
    // Closes what it opened, so the cases neither use up the blocks nor hold files that later
    // cases touch.
    const auto opened = [&](const std::string& name, const char* mode) {
        const bool r = files_->open_file(name, mode, fcb);
        if (r) files_->close_file(fcb);
        return r;
    };
    // The cases are only described here and run in the loop below, one after another. Each refused
    // operation has a target that exists or could be made, so a refusal comes from where the link
    // leads.
    const std::vector<link_case> cases = {
        {"read through a link to /", [&] { return opened("C:\\ROOT" + outside, "rb"); }, false},
        {"list through a link to /", [&] { return opened("C:\\ROOT\\etc", "rdir"); }, false},
        {"list the link to /", [&] { return opened("C:\\ROOT", "rdir"); }, false},
        {"create through a relative link out", [&] { return opened("C:\\UP\\made.txt", "wb"); },
         false},
        {"create through a dangling link out", [&] { return opened("C:\\NEWOUT", "wb"); }, false},
        {"make a directory out", [&] { return files_->make_dir("C:\\UP\\made"); }, false},
        {"remove a directory out", [&] { return files_->delete_dir("C:\\UP\\deep"); }, false},
        {"delete a file out", [&] { return files_->delete_file("C:\\ROOT" + outside); }, false},
        {"change into a link out", [&] { return files_->change_dir("C:\\UP"); }, false},
        {"read through an absolute link in", [&] { return opened("C:\\ABSIN\\in.txt", "rb"); },
         true},
        {"read through a relative link in", [&] { return opened("C:\\RELIN\\in.txt", "rb"); },
         true},
        {"read a link to a file in", [&] { return opened("C:\\FILEIN", "rb"); }, true},
        {"list through a link in", [&] { return opened("C:\\RELIN", "rdir"); }, true},
        {"create through a link in", [&] { return opened("C:\\ABSIN\\made.txt", "wb"); }, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.operation(), c.expected) << c.name;
    // Nothing outside was made, removed or changed.
    EXPECT_FALSE(fs::exists(base_ / "outdir" / "made.txt"));
    EXPECT_FALSE(fs::exists(base_ / "outdir" / "new.txt"));
    EXPECT_FALSE(fs::exists(base_ / "outdir" / "made"));
    EXPECT_TRUE(fs::exists(base_ / "outdir" / "deep"));
    EXPECT_EQ(get("outside.txt"), "secret");
    // The create through ABSIN reached the real directory, so links that stay inside act as their
    // targets.
    EXPECT_TRUE(fs::exists(base_ / "c" / "Sub" / "made.txt"));
    std::string current;
    files_->get_current_dir(current);
    // The refused change into C:\UP left the current directory where it was.
    EXPECT_EQ(current, "C:\\");
}

TEST_F(file_table_links,
       a_directory_reached_through_a_link_in_is_current_and_a_link_is_removed_itself) {
    EXPECT_TRUE(files_->change_dir("C:\\RELIN"));
    std::string current;
    files_->get_current_dir(current);
    // Reported under the name that was used, not as C:\Sub, so the path matches what the caller
    // asked for.
    EXPECT_EQ(current, "C:\\RELIN");
    std::int8_t fcb = open("in.txt", "rb");
    bool result = false;
    // The relative name is found in the directory the link points to.
    EXPECT_EQ(read(fcb, 10, block, result), "inside");
    files_->close_file(fcb);
    // Deleting a name that is a link removes the link, never its target.
    EXPECT_TRUE(files_->delete_file("C:\\FILEIN"));
    EXPECT_FALSE(fs::is_symlink(base_ / "c" / "FILEIN"));
    EXPECT_EQ(get("c/Sub/in.txt"), "inside");
    // This link leads outside and opening it is refused, yet it can be deleted: the deletion acts
    // on the link, which lies on the drive, and does not follow it.
    EXPECT_TRUE(files_->delete_file("C:\\NEWOUT"));
    EXPECT_FALSE(fs::is_symlink(base_ / "c" / "NEWOUT"));
}

} // namespace
} // namespace mk
