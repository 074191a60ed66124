// Register sequences of the printer-port and 8255 drivers, checked access by
// access against a recording port back-end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/scripted_pump.hpp"
#include "link/lpt_driver.hpp"
#include "link/port_io/recording_port_io.hpp"
#include "link/ppi_driver.hpp"

namespace mk {
namespace {

using seq = std::vector<port_access>;

// Data sits at the base address, status one above and control two above: 0x378, 0x379 and 0x37A
// here.
constexpr std::uint16_t lpt_base = 0x378;
constexpr std::uint16_t lpt_data = lpt_base;
constexpr std::uint16_t lpt_status = lpt_base + 1;
constexpr std::uint16_t lpt_ctrl = lpt_base + 2;
constexpr std::uint8_t ready = 0x00;   // printer-port handshake low: ready
constexpr std::uint8_t waiting = 0x40; // handshake high

constexpr std::uint16_t ppi_base = 0x300;
constexpr std::uint16_t ppi_b = ppi_base + 1;
constexpr std::uint16_t ppi_c = ppi_base + 2;
// The 8255's control register takes the mode words the tests look for. 0x86 and 0x84 differ in bit
// 1, which makes port B an input when set and an output when clear.
constexpr std::uint16_t ppi_ctrl = ppi_base + 3;

// One strobe pulse as the driver sends it, from control value c (bit 0 clear).
seq strobe(std::uint8_t c) {
    // The driver reads the control register before it pulses, so the direction and nInit bits
    // survive both writes. With c = 0x24 the pulse is a read of 0x24, a write of 0x25 and a write
    // of 0x24.
    return {in_access(lpt_ctrl, c), out_access(lpt_ctrl, c | 1), out_access(lpt_ctrl, c & 0xFE)};
}
seq operator+(seq a, const seq& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Counts rising edges of bit 0 in the writes to the control register. Reads and other ports are
// skipped, and a second write with the strobe still on adds nothing: 0x04, 0x05, 0x04 is one
// pulse. The strobe is taken to be off at the start of the log.
int strobe_pulses(const recording_port_io& io) {
    int pulses = 0;
    bool on = false;
    for (const auto& a : io.accesses()) {
        if (a.dir != port_access::kind::out || a.port != lpt_ctrl) continue;
        if ((a.value & 1) && !on) ++pulses;
        on = a.value & 1;
    }
    return pulses;
}

class lpt_fixture : public ::testing::Test {
  protected:
    // The recorder reads back the last value written to the control register, so this write sets
    // what the driver will find there. clear() empties the log but keeps that value.
    void SetUp() override {
        io.outb(lpt_ctrl, 0x04); // nInit high, as the port powers up
        io.clear();
    }
    // Leaves the driver in input with 0x24 in the control register. The log is emptied so that a
    // test compares just the accesses of its own operations.
    void open() {
        link.SET_PORT_BASE(lpt_base, 7, 3);
        io.clear();
    }
    // The recorder and the pump come before the driver because members are built in the order they
    // are declared, and the driver is given references to both.
    recording_port_io io;
    test::scripted_pump pump;
    lpt_driver link{io, pump};
};

// Traces the control value through opening: 0x05 is found, 0x04 clears the strobe, 0x24 adds the
// input bit 0x20, and a pulse follows. The strobe has to go off first, or the pulse would have no
// rising edge.
TEST_F(lpt_fixture, set_port_base_clears_strobe_turns_to_input_with_one_pulse) {
    io.outb(lpt_ctrl, 0x05); // strobe left on by whoever had the port
    io.clear();
    link.SET_PORT_BASE(lpt_base, 7, 3);
    const seq expected = seq{in_access(lpt_ctrl, 0x05), out_access(lpt_ctrl, 0x04),
                             in_access(lpt_ctrl, 0x04), out_access(lpt_ctrl, 0x24)} +
                         strobe(0x24);
    EXPECT_EQ(io.accesses(), expected);
    EXPECT_EQ(link.current_dir(), 0);
    EXPECT_EQ(link.base_addr(), lpt_base);
}

// The turn to output clears bit 0x20, puts 0x00 on the data lines and pulses. The first byte then
// goes out without a pulse of its own, while later bytes are each written, pulsed and polled. One
// turn pulse plus two byte pulses makes three.
TEST_F(lpt_fixture, three_writes_from_input_give_three_pulses_first_byte_after_turn_pulse) {
    open();
    io.set_default(lpt_status, ready);
    link.WRITE_DATA(0x11);
    link.WRITE_DATA(0x22);
    link.WRITE_DATA(0x33);
    const seq expected =
        seq{in_access(lpt_ctrl, 0x24), out_access(lpt_ctrl, 0x04), out_access(lpt_data, 0x00)} +
        strobe(0x04) + seq{out_access(lpt_data, 0x11), in_access(lpt_status, ready)} +
        seq{out_access(lpt_data, 0x22)} + strobe(0x04) + seq{in_access(lpt_status, ready)} +
        seq{out_access(lpt_data, 0x33)} + strobe(0x04) + seq{in_access(lpt_status, ready)};
    EXPECT_EQ(io.accesses(), expected);
    EXPECT_EQ(strobe_pulses(io), 3);
    EXPECT_EQ(link.current_dir(), 1);
}

// Asking for input status while in output has a side effect: the driver turns the port round and
// pulses before it reads the status. The scripted value is used ahead of the default, so the poll
// sees 0x40 and the answer is 0.
TEST_F(lpt_fixture, in_port_status_in_output_turns_to_input_and_pulses_with_nothing_waiting) {
    open();
    io.set_default(lpt_status, ready);
    link.WRITE_DATA(0x41);
    io.clear();
    io.script(lpt_status, {waiting});
    EXPECT_EQ(link.IN_PORT_STATUS(), 0);
    const seq expected = seq{in_access(lpt_ctrl, 0x04), out_access(lpt_ctrl, 0x24)} + strobe(0x24) +
                         seq{in_access(lpt_status, waiting)};
    EXPECT_EQ(io.accesses(), expected);
    EXPECT_EQ(link.current_dir(), 0);
}

// The port is already in input after open(), so no turn is needed. The first poll sees 0x40 and
// pumps once, the second sees 0x00, and the data byte is read before the pulse that follows it.
TEST_F(lpt_fixture, reads_pulse_once_per_byte_and_not_for_a_turn_around) {
    open();
    io.script(lpt_status, {waiting, ready, ready});
    io.script(lpt_data, {0xAA, 0x55});
    EXPECT_EQ(link.READ_DATA(), 0xAA);
    EXPECT_EQ(link.READ_DATA(), 0x55);
    const seq expected =
        seq{in_access(lpt_status, waiting), in_access(lpt_status, ready),
            in_access(lpt_data, 0xAA)} +
        strobe(0x24) + seq{in_access(lpt_status, ready), in_access(lpt_data, 0x55)} + strobe(0x24);
    EXPECT_EQ(io.accesses(), expected);
    EXPECT_EQ(pump.pumps, 1); // one poll found the Dragon not ready
}

TEST_F(lpt_fixture, both_status_operations_read_bit_6_active_low) {
    struct row {
        std::uint8_t status;
        int expected;
    };
    // Values such as 0xBF and 0x7F show that bit 6 alone decides: 0xBF has every bit but 6 set and
    // gives 1, while 0x7F has bit 6 set and gives 0.
    const row rows[] = {{0x00, 1}, {0x40, 0}, {0xBF, 1}, {0xFF, 0}, {0x80, 1}, {0x7F, 0}};
    open();
    for (const row& r : rows) {
        // Two copies are queued because the two operations below each take one status read.
        io.script(lpt_status, {r.status, r.status});
        EXPECT_EQ(link.OUT_PORT_STATUS(), r.expected) << "status 0x" << std::hex << +r.status;
        EXPECT_EQ(link.IN_PORT_STATUS(), r.expected) << "status 0x" << std::hex << +r.status;
    }
}

// Closing leaves the registers as the last operation set them, so the port stays in input with the
// strobe off.
TEST_F(lpt_fixture, close_touches_no_register) {
    open();
    link.CLOSE_IO_PORT();
    EXPECT_TRUE(io.accesses().empty());
    EXPECT_EQ(link.current_dir(), 0);
}

// Pulses for sequences of operations after SET_PORT_BASE: W write, R read,
// I IN_PORT_STATUS, O OUT_PORT_STATUS.
TEST_F(lpt_fixture, pulse_counts_follow_turn_arounds_and_bytes) {
    struct row {
        std::string ops;
        int pulses;
    };
    // WRW shows how the counts add up: the first W costs one pulse for the turn, R costs one for
    // the turn back and one for its byte, and the last W costs one for its turn, four in all. OW
    // costs two, because O has already used the turn's pulse and W must then pulse for itself.
    const row rows[] = {
        {"W", 1},  {"WWW", 3}, {"RR", 2},    {"I", 0},  {"WI", 2},  {"WIW", 3}, {"O", 1},
        {"OW", 2}, {"WRW", 4}, {"WWIWW", 5}, {"OO", 1}, {"IRI", 1}, {"WOW", 2},
    };
    for (const row& r : rows) {
        // A new recorder and driver for each row keep the direction and the control value of one
        // sequence from changing the count of the next.
        recording_port_io rio;
        rio.outb(lpt_ctrl, 0x04);
        rio.set_default(lpt_status, ready);
        lpt_driver drv(rio, pump);
        drv.SET_PORT_BASE(lpt_base, 0, 0);
        rio.clear();
        for (char op : r.ops) {
            if (op == 'W') drv.WRITE_DATA(0x5A);
            if (op == 'R') drv.READ_DATA();
            if (op == 'I') drv.IN_PORT_STATUS();
            if (op == 'O') drv.OUT_PORT_STATUS();
        }
        EXPECT_EQ(strobe_pulses(rio), r.pulses) << "ops " << r.ops;
    }
}

// Each poll that finds the Dragon not ready pumps once, and the third pump asks for a stop.
// READ_DATA then gives up with 0 and marks the link broken. That 0 looks like a data byte, so a
// caller has to ask broken() to tell them apart. The break holds for later reads and writes until
// clear_break().
TEST_F(lpt_fixture, stop_during_read_wait_breaks_until_cleared) {
    auto stopper = test::scripted_pump::stopping_after(3);
    lpt_driver drv(io, stopper);
    drv.SET_PORT_BASE(lpt_base, 0, 0);
    io.set_default(lpt_status, waiting); // a Dragon that stopped mid-packet
    io.clear();
    EXPECT_EQ(drv.READ_DATA(), 0);
    EXPECT_TRUE(drv.broken());
    EXPECT_EQ(stopper.pumps, 3);
    EXPECT_EQ(io.accesses().size(), 3u); // three status polls, nothing taken
    io.clear();
    EXPECT_EQ(drv.READ_DATA(), 0);
    drv.WRITE_DATA(0x41);
    EXPECT_TRUE(io.accesses().empty()) << "a broken exchange touches no register";
    drv.clear_break();
    EXPECT_FALSE(drv.broken());
    io.set_default(lpt_status, ready);
    io.script(lpt_data, {0x99});
    stopper.pumps = 0;
    EXPECT_EQ(drv.IN_PORT_STATUS(), 1);
}

// The first byte is already on the data lines when the wait for the Dragon is given up. Bytes 2
// and 3 are then dropped without an access, so a caller in the middle of a packet runs through its
// remaining writes without waiting again for each one.
TEST_F(lpt_fixture, stop_during_write_wait_drops_the_rest) {
    auto stopper = test::scripted_pump::stopping_after(2);
    lpt_driver drv(io, stopper);
    drv.SET_PORT_BASE(lpt_base, 0, 0);
    io.set_default(lpt_status, waiting); // the Dragon never takes the byte
    drv.WRITE_DATA(1);
    EXPECT_TRUE(drv.broken());
    io.clear();
    drv.WRITE_DATA(2);
    drv.WRITE_DATA(3);
    EXPECT_TRUE(io.accesses().empty());
}

// --- 8255 ---------------------------------------------------------------

class ppi_fixture : public ::testing::Test {
  protected:
    // Writes the input mode word and then forgets it, so mode words seen later come from changes
    // of direction.
    void open() {
        link.SET_PORT_BASE(ppi_base, 5, 1);
        io.clear();
    }
    recording_port_io io;
    test::scripted_pump pump;
    ppi_driver link{io, pump};
};

// 0x86 is binary 1000 0110: a mode word with port B in mode 1 as an input. Unlike the printer
// port, the driver reads nothing back first and sends no pulse.
TEST_F(ppi_fixture, set_port_base_writes_input_mode_word_and_nothing_else) {
    link.SET_PORT_BASE(ppi_base, 5, 1);
    EXPECT_EQ(io.accesses(), (seq{out_access(ppi_ctrl, 0x86)}));
    EXPECT_EQ(link.current_dir(), 0);
    EXPECT_EQ(link.base_addr(), ppi_base);
}

// The mode word 0x84 goes out once, before the first byte. Each byte is written to port B and then
// port C is polled until bit 1 is set: 0x00 costs one pump, 0x02 ends the wait. The second byte
// finds the port in output and needs no mode word.
TEST_F(ppi_fixture, two_writes_from_input_set_output_mode_once) {
    open();
    io.script(ppi_c, {0x00, 0x02, 0x02});
    link.WRITE_DATA(0x10);
    link.WRITE_DATA(0x20);
    EXPECT_EQ(io.accesses(),
              (seq{out_access(ppi_ctrl, 0x84), out_access(ppi_b, 0x10), in_access(ppi_c, 0x00),
                   in_access(ppi_c, 0x02), out_access(ppi_b, 0x20), in_access(ppi_c, 0x02)}));
    EXPECT_EQ(link.current_dir(), 1);
    EXPECT_EQ(pump.pumps, 1);
}

// The mode word must come before the poll, because bit 1 of port C changes meaning with the
// direction. In output it says the buffer is empty, in input that a byte has arrived. Read too
// early, an empty output buffer would pass for a waiting byte.
TEST_F(ppi_fixture, in_port_status_in_output_writes_input_mode_before_reading_port_c) {
    open();
    io.set_default(ppi_c, 0x02);
    link.WRITE_DATA(0x10);
    io.clear();
    io.set_default(ppi_c, 0x00);
    EXPECT_EQ(link.IN_PORT_STATUS(), 0);
    EXPECT_EQ(io.accesses(), (seq{out_access(ppi_ctrl, 0x86), in_access(ppi_c, 0x00)}));
}

// 0xFD has every bit set except bit 1, so the driver must keep waiting whatever the other bits
// say. Port B is read after 0x02 reports a byte.
TEST_F(ppi_fixture, read_polls_port_c_then_reads_port_b_writing_nothing) {
    open();
    io.script(ppi_c, {0xFD, 0x02});
    io.script(ppi_b, {0xC3});
    EXPECT_EQ(link.READ_DATA(), 0xC3);
    EXPECT_EQ(io.accesses(),
              (seq{in_access(ppi_c, 0xFD), in_access(ppi_c, 0x02), in_access(ppi_b, 0xC3)}));
}

TEST_F(ppi_fixture, both_status_operations_read_bit_1_active_high) {
    struct row {
        std::uint8_t port_c;
        int expected;
    };
    // 0xFD and 0x02 are complements: the one bit that is set in 0x02 is the one that decides.
    const row rows[] = {{0x02, 1}, {0x00, 0}, {0xFD, 0}, {0xFF, 1}, {0x03, 1}};
    open();
    for (const row& r : rows) {
        io.script(ppi_c, {r.port_c, r.port_c});
        EXPECT_EQ(link.OUT_PORT_STATUS(), r.expected) << "port C 0x" << std::hex << +r.port_c;
        EXPECT_EQ(link.IN_PORT_STATUS(), r.expected) << "port C 0x" << std::hex << +r.port_c;
    }
}

TEST_F(ppi_fixture, close_writes_nothing) {
    open();
    link.CLOSE_IO_PORT();
    EXPECT_TRUE(io.accesses().empty());
}

TEST_F(ppi_fixture, mode_words_follow_direction_changes) {
    struct row {
        std::string ops;
        int mode_words;
    };
    // WRW needs three mode words, 0x84, 0x86 and 0x84. In OW the status call has already turned
    // the port to output, so the write adds none.
    const row rows[] = {{"W", 1},  {"WWW", 1}, {"RR", 0}, {"I", 0},
                        {"WI", 2}, {"WRW", 3}, {"OW", 1}, {"WOWI", 2}};
    for (const row& r : rows) {
        recording_port_io rio;
        rio.set_default(ppi_c, 0x02);
        ppi_driver drv(rio, pump);
        drv.SET_PORT_BASE(ppi_base, 0, 0);
        rio.clear();
        for (char op : r.ops) {
            if (op == 'W') drv.WRITE_DATA(0x5A);
            if (op == 'R') drv.READ_DATA();
            if (op == 'I') drv.IN_PORT_STATUS();
            if (op == 'O') drv.OUT_PORT_STATUS();
        }
        EXPECT_EQ(rio.writes_to(ppi_ctrl), r.mode_words) << "ops " << r.ops;
        // Turning round writes nothing to port B, so the writes there match the number of W
        // operations. The printer-port driver, by contrast, puts a 0x00 on its data lines when it
        // turns to output.
        EXPECT_EQ(rio.writes_to(ppi_b),
                  static_cast<int>(std::count(r.ops.begin(), r.ops.end(), 'W')))
            << "ops " << r.ops;
    }
}

// The byte reaches port B, one poll finds bit 1 clear and the first pump stops the wait. The read
// that follows returns 0 without even turning the port to input, so a broken link changes no mode
// either.
TEST_F(ppi_fixture, stop_during_write_wait_breaks_and_drops) {
    auto stopper = test::scripted_pump::stopping_after(1);
    ppi_driver drv(io, stopper);
    drv.SET_PORT_BASE(ppi_base, 0, 0);
    io.set_default(ppi_c, 0x00); // output buffer never empties
    drv.WRITE_DATA(0x01);
    EXPECT_TRUE(drv.broken());
    io.clear();
    drv.WRITE_DATA(0x02);
    EXPECT_EQ(drv.READ_DATA(), 0);
    EXPECT_TRUE(io.accesses().empty());
}

} // namespace
} // namespace mk
