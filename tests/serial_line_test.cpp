// The host serial line: termios settings for UART programs, the PARMRK input
// decoder, and the service thread over real pseudo-terminals (the test plays
// the far end of the cable on the pty master).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/event_pump.hpp"
#include "platform/host/drive_table.hpp"
#include "platform/host/serial_input_decoder.hpp"
#include "platform/host/serial_termios.hpp"
#include "platform/host/termios_serial_line.hpp"
#include "services/file_table.hpp"
#include "services/serial_driver.hpp"

namespace mk {
namespace {

using bytes = std::vector<std::uint8_t>;
// Bounds wait_until() and read_master(), so a byte that never comes ends as a failed check after
// five seconds rather than a hung test run.
constexpr auto deadline = std::chrono::seconds(5);

// What a serial driver sees: received data, line events, losses; and a send
// queue the service thread drains.
class recording_sink final : public serial_interrupts {
  public:
    // The line calls this from its service thread while the test thread reads the results, so each
    // access takes the mutex. The log entry holds the size of the call, not its bytes, which lets
    // a test see where a run of data was cut: 'a', a break and 'b' give "data:1", the event,
    // "data:1".
    void received(std::span<const std::uint8_t> in) override {
        std::lock_guard lock(mutex_);
        data_.insert(data_.end(), in.begin(), in.end());
        log_.push_back("data:" + std::to_string(in.size()));
        changed_.notify_all();
    }
    void line_status(std::uint8_t status) override {
        std::lock_guard lock(mutex_);
        log_.push_back("event:" + std::to_string(status));
        changed_.notify_all();
    }
    // Hands out at most out.size() bytes and moves send_pos_ past them; 0 means the queue is
    // drained. With 10 bytes queued and room for 4, successive calls return 4, 4, 2 and 0.
    std::size_t transmit(std::span<std::uint8_t> out) override {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        while (n < out.size() && send_pos_ < to_send_.size())
            out[n++] = to_send_[send_pos_++];
        changed_.notify_all();
        return n;
    }
    void line_lost() override {
        std::lock_guard lock(mutex_);
        ++lost_;
        changed_.notify_all();
    }

    // Queueing alone wakes nobody: follow it with kick_transmitter() on the line, as the tests do,
    // to get the bytes moving.
    void queue(const bytes& b) {
        std::lock_guard lock(mutex_);
        to_send_.insert(to_send_.end(), b.begin(), b.end());
    }
    // Waits (bounded) until done() holds; true if it does. Wakes at each
    // callback and now and then, for conditions outside the sink.
    bool wait_until(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        // The mutex is held whenever done() runs, so a condition may read the fields directly. It
        // must not call data(), log() or lost(): they lock the same non-recursive mutex and would
        // deadlock.
        std::unique_lock lock(mutex_);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            // The short timeout matters for conditions such as output_pending(), which can change
            // without a callback to signal changed_.
            changed_.wait_for(lock, std::chrono::milliseconds(10));
        }
        return true;
    }
    // Returns once at least count bytes are in; more may have arrived, so callers compare data()
    // afterwards to catch extras.
    bool wait_for_data(std::size_t count) {
        return wait_until([&] { return data_.size() >= count; });
    }
    bool wait_for_lost() {
        return wait_until([&] { return lost_ > 0; });
    }
    bytes data() {
        std::lock_guard lock(mutex_);
        return data_;
    }
    std::vector<std::string> log() {
        std::lock_guard lock(mutex_);
        return log_;
    }
    // A count rather than a flag, so a test can tell one report of a lost line from several.
    int lost() {
        std::lock_guard lock(mutex_);
        return lost_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bytes data_;
    std::vector<std::string> log_;
    bytes to_send_;
    // Index into to_send_ of the next byte to send. Sent bytes are not erased, so the index stays
    // valid when queue() appends more.
    std::size_t send_pos_ = 0;
    int lost_ = 0;
};

// ---------------------------------------------------------------- termios

struct framing_case {
    // Laid out as in a UART line control register: bits 0-1 give 5 to 8 data bits, 0x04 two stop
    // bits, 0x08 enables parity, 0x10 makes it even and 0x20 makes it fixed. So 0x2B is 8 bits
    // with enabled, fixed, odd parity (mark), and 0x3F adds the second stop bit and the even bit
    // (space).
    std::uint8_t line_control;
    tcflag_t csize;
    bool two_stops;
    tcflag_t parity; // PARENB | PARODD | CMSPAR bits expected
};

TEST(serial_termios, framing_from_line_control) {
    const framing_case cases[] = {
        {0x00, CS5, false, 0},
        {0x01, CS6, false, 0},
        {0x02, CS7, false, 0},
        {0x03, CS8, false, 0},
        {0x06, CS7, true, 0},
        {0x07, CS8, true, 0},
        {0x13, CS8, false, 0}, // even-parity bit without enable: no parity
        {0x0B, CS8, false, PARENB | PARODD},
        {0x1A, CS7, false, PARENB},
        {0x2B, CS8, false, PARENB | CMSPAR | PARODD},
        {0x3F, CS8, true, PARENB | CMSPAR},
        {0xC3, CS8, false, 0}, // divisor latch access and break bits are not framing
    };
    for (const framing_case& c : cases) {
        SCOPED_TRACE("line_control 0x" + std::to_string(c.line_control));
        termios t{};
        // The flags start out set to what a raw line must not have, so the checks below show that
        // apply_uart_program() clears them and does not merely leave a zeroed structure alone.
        // CSTOPB and PARENB start set for the same reason.
        t.c_iflag = IXON | IXOFF | IGNBRK | BRKINT | IGNPAR | ISTRIP | ICRNL;
        t.c_cflag = CRTSCTS | PARENB | CSTOPB;
        t.c_lflag = ICANON | ECHO | ISIG;
        apply_uart_program(t, uart_program{12, c.line_control, 0x0F});

        EXPECT_EQ(t.c_cflag & CSIZE, c.csize);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stops);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
        // Parity errors are detected on input only with INPCK, so it has to follow the enable bit:
        // on for 0x0B, off for 0x13.
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity != 0);
        EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IGNBRK | BRKINT | IGNPAR | ISTRIP | ICRNL), 0u);
        // With PARMRK set and IGNBRK, BRKINT, IGNPAR and ISTRIP clear, the kernel reports a break
        // as FF 00 00 and a bad byte x as FF 00 x, and doubles a real FF. serial_input_decoder
        // relies on exactly this form.
        EXPECT_NE(t.c_iflag & PARMRK, 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        // VMIN 1 with VTIME 0 lets a blocking read return as soon as one byte is there, with no
        // timer involved.
        EXPECT_EQ(t.c_cc[VMIN], 1);
        EXPECT_EQ(t.c_cc[VTIME], 0);
    }
}

// The rate asked for is 115200 / divisor. Divisor 96 is exactly 1200; 7 gives about 16457, nearer
// to 19200 than to 9600; 10 gives 11520, which goes down to 9600. Divisor 0 counts as the top
// speed, and 0xFFFF, under 2 bits per second, lands on the slowest, 50.
TEST(serial_termios, speed_is_the_nearest_standard_one) {
    const struct {
        std::uint16_t divisor;
        speed_t speed;
    } cases[] = {
        {1047, B110}, {768, B150}, {384, B300},   {96, B1200}, {48, B2400},
        {12, B9600},  {6, B19200}, {3, B38400},   {2, B57600}, {1, B115200},
        {0, B115200}, {2304, B50}, {0xFFFF, B50}, {1536, B75}, {857, B134},
        {7, B19200},  {5, B19200}, {64, B1800},   {10, B9600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("divisor " + std::to_string(c.divisor));
        EXPECT_EQ(serial_speed_bits_per_second(serial_speed_for_divisor(c.divisor)),
                  serial_speed_bits_per_second(c.speed));
        termios t{};
        apply_uart_program(t, uart_program{c.divisor, 0x03, 0x0F});
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
    }
}

// ---------------------------------------------------------------- decoder

struct decode_case {
    std::string name;
    std::vector<bytes> reads; // the stream, as it came in reads
    bytes data;
    std::vector<std::string> log;
};

TEST(serial_input_decoder, markers_become_data_and_events) {
    const std::string brk = "event:" + std::to_string(line_status_bits::break_interrupt);
    const std::string par = "event:" + std::to_string(line_status_bits::parity_error);
    // Byte by byte: in "parity error on FF" the byte after FF 00 is the damaged data itself, so FF
    // there does not start a new marker. In "run of FFs" the first two make one data byte, the
    // third waits, and the next read completes the second. An FF followed by neither 00 nor FF
    // passes through with its follower as data.
    const decode_case cases[] = {
        {"plain", {{'a', 0x00, 'b'}}, {'a', 0x00, 'b'}, {"data:3"}},
        {"escaped FF", {{'a', 0xFF, 0xFF, 'b'}}, {'a', 0xFF, 'b'}, {"data:3"}},
        {"break", {{'a', 0xFF, 0x00, 0x00, 'b'}}, {'a', 'b'}, {"data:1", brk, "data:1"}},
        {"parity error", {{0xFF, 0x00, 'x'}}, {'x'}, {par, "data:1"}},
        {"parity error on FF", {{0xFF, 0x00, 0xFF, 'y'}}, {0xFF, 'y'}, {par, "data:2"}},
        {"escaped FF split", {{'a', 0xFF}, {0xFF}}, {'a', 0xFF}, {"data:1", "data:1"}},
        {"break split after FF", {{0xFF}, {0x00, 0x00}}, {}, {brk}},
        {"break split after 00",
         {{'a', 0xFF, 0x00}, {0x00, 'b'}},
         {'a', 'b'},
         {"data:1", brk, "data:1"}},
        {"parity split", {{0xFF, 0x00}, {'z'}}, {'z'}, {par, "data:1"}},
        {"two breaks", {{0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00}}, {}, {brk, brk}},
        {"stray follower", {{0xFF, 'q'}}, {0xFF, 'q'}, {"data:2"}},
        {"run of FFs", {{0xFF, 0xFF, 0xFF}, {0xFF}}, {0xFF, 0xFF}, {"data:1", "data:1"}},
    };
    for (const decode_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The decoder carries a half-read marker from one decode() call to the next, so each case
        // needs a new one; within a case it must be the same one for all reads.
        serial_input_decoder decoder;
        recording_sink sink;
        for (const bytes& read : c.reads)
            decoder.decode(read, sink);
        EXPECT_EQ(sink.data(), c.data);
        EXPECT_EQ(sink.log(), c.log);
    }
}

TEST(serial_input_decoder, reset_forgets_a_half_read_marker) {
    serial_input_decoder decoder;
    recording_sink sink;
    decoder.decode(bytes{0xFF, 0x00}, sink);
    decoder.reset();
    // Had the marker survived, this 00 would complete FF 00 00 and log a break, then "data:1" for
    // 'a'. After the reset both bytes are plain data in one run.
    decoder.decode(bytes{0x00, 'a'}, sink);
    EXPECT_EQ(sink.data(), (bytes{0x00, 'a'}));
    EXPECT_EQ(sink.log(), std::vector<std::string>{"data:2"});
}

// ---------------------------------------------------------------- the line

// A pseudo-terminal standing in for COM1's cable: our line opens the slave,
// the test is the far end on the master.
class termios_serial_line_pty : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[128] = {};
        ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        // Raw mode keeps the terminal layer from echoing or translating bytes before the line
        // applies its own settings. On Linux, settings made through the master act on the slave's
        // side.
        termios raw{};
        ASSERT_EQ(::tcgetattr(master_, &raw), 0);
        ::cfmakeraw(&raw);
        ASSERT_EQ(::tcsetattr(master_, TCSANOW, &raw), 0);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        // Port 1 gets the slave's path, so opening I/O address 0x3F8 reaches this pseudo-terminal.
        line_ = std::make_unique<termios_serial_line>(std::map<int, std::string>{{1, name}});
    }
    // The line closes first: with the master gone before it, a still running service thread would
    // meet a lost cable during an ordinary teardown.
    void TearDown() override {
        if (line_) line_->close();
        close_master();
        if (slave_ >= 0) ::close(slave_);
    }
    // A failed assertion here leaves only this helper, not the calling test, which then goes on
    // with a closed line.
    void open_line(const uart_program& program = {}) {
        std::string error;
        ASSERT_TRUE(line_->open(0x3F8, program, sink_, error)) << error;
        ASSERT_TRUE(line_->is_open());
    }
    void close_master() {
        if (master_ >= 0) ::close(master_);
        // Marks the descriptor as gone, so TearDown() after an unplug test does not close a number
        // that may have been reused.
        master_ = -1;
    }
    void write_master(const bytes& b) {
        std::size_t done = 0;
        while (done < b.size()) {
            // The master is non-blocking, so a write may take part of the data or fail when the
            // buffer is full. Progress is kept in done, and the poll below waits for room.
            const ssize_t n = ::write(master_, b.data() + done, b.size() - done);
            if (n > 0) {
                done += std::size_t(n);
                continue;
            }
            pollfd p{master_, POLLOUT, 0};
            ASSERT_EQ(::poll(&p, 1, 5000), 1) << "master not writable";
        }
    }
    // Reads from the master until count bytes came or the deadline passed.
    bytes read_master(std::size_t count) {
        bytes got;
        const auto until = std::chrono::steady_clock::now() + deadline;
        std::uint8_t buf[8192];
        // On timeout the short result is returned, and the caller's comparison fails on it. A read
        // may also bring more than count bytes, so surplus output shows up as a mismatch too.
        while (got.size() < count && std::chrono::steady_clock::now() < until) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 100) != 1) continue;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    int master_ = -1;
    // Kept open beside the line's own descriptor: tests read the device's settings through it, and
    // the master does not see a hangup while the line is closed.
    int slave_ = -1;
    recording_sink sink_;
    // Declared after sink_, so it is destroyed first; the line is given a reference to the sink
    // when it opens.
    std::unique_ptr<termios_serial_line> line_;
};

TEST_F(termios_serial_line_pty, open_programs_the_device) {
    open_line(uart_program{96, 0x03, 0x0F});
    termios t{};
    // Terminal settings belong to the device, not to a descriptor, so the test's own slave
    // descriptor shows what the line set.
    ASSERT_EQ(::tcgetattr(slave_, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B1200));
    EXPECT_NE(t.c_iflag & PARMRK, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 1);
}

TEST_F(termios_serial_line_pty, bytes_arrive_in_order_with_ff_once) {
    open_line();
    bytes in;
    // 7 is odd, so i * 7 modulo 256 passes through all 256 byte values before repeating; 600 steps
    // cover each at least twice, 0x00 and 0xFF included.
    for (int i = 0; i < 600; ++i)
        in.push_back(static_cast<std::uint8_t>(i * 7));
    // Sent as data, FF 00 00 looks just like a break marker. It stays data only because the kernel
    // doubles the FF and the decoder halves it again.
    in.insert(in.end(), {0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF});
    write_master(in);
    ASSERT_TRUE(sink_.wait_for_data(in.size())) << "got " << sink_.data().size();
    EXPECT_EQ(sink_.data(), in);
    // rfind with position 0 tests for a prefix. An "event:" entry would mean that data had been
    // taken for a marker.
    for (const std::string& entry : sink_.log())
        EXPECT_EQ(entry.rfind("data:", 0), 0u) << entry;
}

TEST_F(termios_serial_line_pty, a_burst_beyond_the_kernel_buffer_goes_out_whole) {
    open_line();
    bytes out(256 * 1024);
    // i * 131 alone repeats every 256 bytes; mixing in i >> 8 makes neighbouring 256-byte blocks
    // differ, so a dropped, repeated or swapped block is noticed.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 8));
    sink_.queue(out);
    line_->kick_transmitter();
    // Nobody reads yet: the device fills and the line holds what it could not write.
    EXPECT_TRUE(sink_.wait_until([&] { return line_->output_pending() > 0; }));
    // Reading frees room in the device, which lets the line write the rest; only then can
    // output_pending() fall to 0.
    EXPECT_EQ(read_master(out.size()), out);
    EXPECT_TRUE(sink_.wait_until([&] { return line_->output_pending() == 0; }));
}

TEST_F(termios_serial_line_pty, both_ways_at_once) {
    open_line();
    // FF and 00 must leave unchanged: the marker coding applies to input only.
    const bytes out = {'h', 'e', 'l', 'l', 'o', 0xFF, 0x00};
    const bytes in = {'w', 'o', 'r', 'l', 'd', 0xFF};
    sink_.queue(out);
    line_->kick_transmitter();
    write_master(in);
    EXPECT_EQ(read_master(out.size()), out);
    ASSERT_TRUE(sink_.wait_for_data(in.size()));
    EXPECT_EQ(sink_.data(), in);
}

TEST_F(termios_serial_line_pty, unplugged_cable_is_lost_once_and_close_still_works) {
    open_line();
    write_master({'x'});
    // Proves the service thread is running before the cable is pulled.
    ASSERT_TRUE(sink_.wait_for_data(1));
    sink_.queue(bytes(100000, 'y')); // output in flight when the cable goes
    line_->kick_transmitter();
    // Both of the test's descriptors go, leaving the line as the sole holder of a terminal whose
    // far end has hung up.
    close_master();
    ::close(slave_);
    slave_ = -1;
    ASSERT_TRUE(sink_.wait_for_lost());
    EXPECT_TRUE(line_->is_open()); // the device stays open until close()
    line_->kick_transmitter();     // no thread to wake: harmless
    line_->set_break(true);
    line_->close();
    EXPECT_FALSE(line_->is_open());
    // Checked after close(), so a second report made while closing would be counted as well.
    EXPECT_EQ(sink_.lost(), 1);
    EXPECT_EQ(line_->output_pending(), 0u);
}

TEST_F(termios_serial_line_pty, close_is_idempotent_and_reopen_works) {
    line_->kick_transmitter(); // never opened
    line_->close();
    open_line();
    line_->set_modem_control(0x00);
    line_->set_break(true);
    line_->set_break(false);
    line_->close();
    line_->close();
    EXPECT_FALSE(line_->is_open());
    line_->kick_transmitter();
    open_line();
    write_master({'a', 'b'});
    ASSERT_TRUE(sink_.wait_for_data(2));
    // The earlier close() calls and the reopening must not be reported as a lost line.
    EXPECT_EQ(sink_.lost(), 0);
}

// The serial driver's queues over the real line: what the file service sees.
TEST_F(termios_serial_line_pty, serial_driver_runs_over_the_line) {
    null_event_pump pump;
    // The driver opens the line itself in init_232() and takes the input, so these tests neither
    // call open_line() nor look for data in sink_.
    serial_driver driver{*line_, pump};
    serial_232_t sr{};
    sr.comport = 1;
    sr.baud = 6;
    sr.bits = 8;
    sr.stops = 1;
    ASSERT_EQ(driver.init_232(sr), 0) << driver.device_error();

    const bytes out = {'O', 'S', '9', 0xFF, 0x00, '\r'};
    for (const std::uint8_t b : out)
        ASSERT_EQ(driver.send_232(b), 0);
    EXPECT_EQ(read_master(out.size()), out);

    const bytes in = {'d', 'i', 'r', 0xFF, 0x00, 0x00};
    write_master(in);
    for (const std::uint8_t b : in)
        EXPECT_EQ(driver.get_232_wait(), b);

    close_master();
    ::close(slave_);
    slave_ = -1;
    // Received bytes come back as 0 to 255, the FF above as 255, so -1 cannot be mistaken for
    // data.
    EXPECT_EQ(driver.get_232_wait(), -1); // the cable is gone: no waiting for ever
    EXPECT_TRUE(driver.line_gone());
    driver.deinit_232();
    EXPECT_FALSE(line_->is_open());
}

// COM1: as the file table opens it, over the pty: line and block writes and
// reads with their CR and LF rules, as the Dragon's requests make them.
TEST_F(termios_serial_line_pty, file_table_reads_and_writes_com1_lines_and_blocks) {
    null_event_pump pump;
    serial_driver driver{*line_, pump};
    drive_table drives{::testing::TempDir()};
    file_table files{drives, driver};
    files.set_com_config(1, 6, 8, 2, 1); // 9600 baud, 8 bits, even parity, 1 stop bit
    std::int8_t fcb = -1;
    ASSERT_TRUE(files.open_file("com1:", "r+b", fcb)) << driver.device_error();
    EXPECT_EQ(files.in_use(fcb), block_kind::serial);
    // The settings reach the device: 9600 baud, 8 bits (a pty keeps no
    // parity; the line's own tests read that from the termios it makes).
    termios t{};
    ASSERT_EQ(::tcgetattr(slave_, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));

    // A line write stops after its first CR; a block write sends everything.
    bytes line = {'A', 'T', 'Z', '\r', '\n', 'x', 0};
    // count is both input and result: six bytes are offered, without the closing 0, and four are
    // reported sent, up to and including the CR.
    std::uint16_t count = 6;
    ASSERT_TRUE(files.write_file(fcb, line.data(), count, transfer_mode::line));
    EXPECT_EQ(count, 4);
    bytes block = {'D', 'I', '\r', 'R'};
    count = 4;
    ASSERT_TRUE(files.write_file(fcb, block.data(), count, transfer_mode::block));
    EXPECT_EQ(count, 4);
    // If the LF and 'x' had gone out after the first CR, they would stand here in place of "DI".
    EXPECT_EQ(read_master(8), (bytes{'A', 'T', 'Z', '\r', 'D', 'I', '\r', 'R'}));

    // A line read ends at the first LF after a CR; a block read takes its count.
    write_master({'O', '\n', 'K', '\r', '\n', '1', '2', '3'});
    bytes in(80, 0);
    count = 80;
    ASSERT_TRUE(files.read_file(fcb, in.data(), count, transfer_mode::line));
    // The LF at index 1 has no CR before it and does not end the line; the CR LF at 3 and 4 does,
    // so count becomes 5 and "123" stays queued.
    EXPECT_EQ(bytes(in.begin(), in.begin() + count), (bytes{'O', '\n', 'K', '\r', '\n'}));
    // sink_ gets no callbacks here and serves only for its timed polling: the last three bytes may
    // still be on their way when the line read returns.
    ASSERT_TRUE(sink_.wait_until([&] { return driver.char_ready_232() == 3; }));
    std::uint32_t waiting = 0;
    ASSERT_TRUE(files.get_file_size(fcb, waiting));
    // For a serial file the size is the number of received bytes waiting to be read.
    EXPECT_EQ(waiting, 3u);
    EXPECT_TRUE(files.device_ready(fcb));
    count = 3;
    ASSERT_TRUE(files.read_file(fcb, in.data(), count, transfer_mode::block));
    EXPECT_EQ(bytes(in.begin(), in.begin() + 3), (bytes{'1', '2', '3'}));
    EXPECT_FALSE(files.device_ready(fcb));

    EXPECT_TRUE(files.close_file(fcb));
    EXPECT_FALSE(line_->is_open());
}

TEST(termios_serial_line, open_failures_say_why) {
    const struct {
        std::uint16_t adrs;
        std::string device;
        std::string error;
    } cases[] = {
        {0x2A0, "/dev/null", "no serial port at I/O address 0x2A0"},
        {0x3F8, "/nonexistent/ttyX", "cannot open /nonexistent/ttyX: No such file or directory"},
        {0x3F8, "/dev/null", "/dev/null is not a serial device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // The cases fail at successive stages: no port has the address, the device does not open,
        // or it opens but is not a terminal. The first never gets as far as the device, so its
        // message names the address.
        termios_serial_line line(std::map<int, std::string>{{1, c.device}});
        recording_sink sink;
        std::string error;
        EXPECT_FALSE(line.open(c.adrs, uart_program{}, sink, error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(line.is_open());
        // A failed open must leave the line in a state where these calls do nothing harmful.
        line.kick_transmitter();
        line.close();
    }
}

TEST(termios_serial_line, com_ports_map_to_devices) {
    const termios_serial_line line(std::map<int, std::string>{{3, "/dev/ttyUSB0"}});
    // Ports absent from the map fall back to /dev/ttyS0 to /dev/ttyS3, one below the COM number;
    // port 3 shows the map taking precedence, and 5 has no default.
    EXPECT_EQ(line.device_for_com(1), "/dev/ttyS0");
    EXPECT_EQ(line.device_for_com(2), "/dev/ttyS1");
    EXPECT_EQ(line.device_for_com(3), "/dev/ttyUSB0");
    EXPECT_EQ(line.device_for_com(4), "/dev/ttyS3");
    EXPECT_EQ(line.device_for_com(5), "");
    // COM numbers do not follow address order: 0x2F8 is COM2 and 0x3E8 is COM3. An address that
    // belongs to no COM port gives 0.
    const std::pair<std::uint16_t, int> addresses[] = {{0x3F8, 1}, {0x2F8, 2}, {0x3E8, 3},
                                                       {0x2E8, 4}, {0x378, 0}, {0, 0}};
    for (const auto& [adrs, com] : addresses)
        EXPECT_EQ(termios_serial_line::com_for_address(adrs), com) << std::hex << adrs;
}

} // namespace
} // namespace mk
