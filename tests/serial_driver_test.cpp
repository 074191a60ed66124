// The serial driver over the fake line, seen from the port's side: settings
// checks and their order, what the line is opened with, the drop-oldest queues, install counting,
// and the waits of send_232, get_232_wait, deinit_232 and flush_232_xmit driven by a scripted event
// pump (no threads); one test moves 100000 bytes from a real thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "core/link_watch.hpp"
#include "fakes/fake_serial_line.hpp"
#include "fakes/scripted_pump.hpp"
#include "services/serial_driver.hpp"

namespace mk {
namespace {

using bytes = std::vector<std::uint8_t>;

// The scripted waits: the Nth pump() runs the action planned for it.
using test::scripted_pump;

// Builds a settings record whose defaults after the port mean 9600 baud, 8 data bits, no parity
// and 1 stop bit. The irq is left at 0, which lets init_232 pick the port's usual line.
serial_232_t com(std::int16_t port, std::int16_t baud = 6, std::int16_t bits = 8,
                 std::int16_t parity = 0, std::int16_t stops = 1) {
    serial_232_t sr;
    sr.comport = port;
    sr.baud = baud;
    sr.bits = bits;
    sr.parity = parity;
    sr.stops = stops;
    return sr;
}

// A driver on a fake line and a scripted pump, with no thread and no real time. The driver is
// declared last and so destroyed first, which matters because its destructor closes the line if it
// is still open.
class serial_driver_test : public ::testing::Test {
  protected:
    // Installs COM1 at 9600 8N1.
    void install() {
        serial_232_t sr = com(1);
        // ASSERT needs a function returning void and leaves only this helper, so a failed install
        // marks the test as failed but the test body runs on.
        ASSERT_EQ(driver.init_232(sr), 0);
    }
    // Empties the receive queue without waiting. The result stays an int until it is tested, so
    // that the byte 0xFF is not mistaken for the -1 of an empty queue.
    bytes take_all() {
        bytes out;
        for (int c = driver.get_232(); c >= 0; c = driver.get_232())
            out.push_back(static_cast<std::uint8_t>(c));
        return out;
    }

    test::fake_serial_line line;
    scripted_pump pump;
    serial_driver driver{line, pump};
};

// With irq 0 the driver fills in the usual line, 4 for COM1 and COM3 and 3 for COM2 and COM4, and
// writes it back to the caller's record. The last case shows that a given irq is kept: COM2 with 5
// stays at 5.
TEST_F(serial_driver_test, standard_ports_take_their_address_and_usual_line) {
    struct entry {
        std::int16_t comport;
        std::int16_t irq_in;
        std::uint16_t adrs;
        std::int16_t irq_out;
    };
    const entry cases[] = {
        {1, 0, 0x3F8, 4}, {2, 0, 0x2F8, 3}, {3, 0, 0x3E8, 4}, {4, 0, 0x2E8, 3}, {2, 5, 0x2F8, 5},
    };
    for (const entry& e : cases) {
        test::fake_serial_line fresh_line;
        serial_driver d{fresh_line, pump};
        serial_232_t sr = com(e.comport);
        sr.irq = e.irq_in;
        SCOPED_TRACE(::testing::Message() << "COM" << e.comport << " irq " << e.irq_in);
        ASSERT_EQ(d.init_232(sr), 0);
        EXPECT_EQ(sr.irq, e.irq_out);
        EXPECT_EQ(fresh_line.last_adrs, e.adrs);
        EXPECT_EQ(d.com_installed(), 1);
    }
}

// Most refused entries have later fields that are wrong too, so the code shows which check came
// first: irq, baud, bits, stops, parity. The accepted ranges are baud 0 to 10, bits 5 to 8, stops
// 1 or 2 and parity 0 to 4.
TEST_F(serial_driver_test, settings_are_checked_in_order_with_their_codes) {
    struct entry {
        serial_232_t sr;
        int result;
        int error;
    };
    // A comport such as 0x3F8 is an address and has no usual line, so it is accepted only when the
    // caller names the irq.
    auto with_irq = [](serial_232_t sr, std::int16_t irq) {
        sr.irq = irq;
        return sr;
    };
    const entry cases[] = {
        // An address without a line is refused before anything else is looked at.
        {com(0, 11, 9, 9, 3), 1, serial_driver::error_no_irq},
        {com(0x3F8), 1, serial_driver::error_no_irq},
        {com(1, 11, 9, 9, 3), 1, serial_driver::error_baud},
        {com(1, -1), 1, serial_driver::error_baud},
        {com(1, 3, 9, 9, 3), 1, serial_driver::error_bits},
        {com(1, 3, 4), 1, serial_driver::error_bits},
        // Stops are refused without a code, before parity is looked at.
        {com(1, 3, 8, 9, 3), 1, 0},
        {com(1, 3, 8, 0, 0), 1, 0},
        {com(1, 3, 8, 5, 2), 1, serial_driver::error_parity},
        {com(1, 3, 8, -1, 1), 1, serial_driver::error_parity},
        {com(1, 10, 5, 4, 2), 0, 0},
        {with_irq(com(0x3F8), 4), 0, 0},
    };
    for (const entry& e : cases) {
        test::fake_serial_line fresh_line;
        // Each entry needs a new driver: a refusal for bad stops leaves the last code standing, so
        // the 0 expected for it holds only where no error came before.
        serial_driver d{fresh_line, pump};
        serial_232_t sr = e.sr;
        SCOPED_TRACE(::testing::Message() << "comport " << e.sr.comport << " irq " << e.sr.irq
                                          << " baud " << e.sr.baud << " bits " << e.sr.bits
                                          << " parity " << e.sr.parity << " stops " << e.sr.stops);
        EXPECT_EQ(d.init_232(sr), e.result);
        EXPECT_EQ(d.sio_error(), e.error);
        EXPECT_EQ(d.com_installed(), e.result == 0 ? 1 : 0);
        // The line may be opened only after all checks have passed.
        EXPECT_EQ(fresh_line.opens, e.result == 0 ? 1 : 0);
    }
}

// COM2's irq 3 is in the record even though the bits are then refused. The second call fails on
// its stops and sets no code, so the caller still reads the one from the first.
TEST_F(serial_driver_test, bad_stops_leave_the_last_code_and_irq_is_still_written_back) {
    serial_232_t bad_bits = com(2, 6, 9);
    EXPECT_EQ(driver.init_232(bad_bits), 1);
    EXPECT_EQ(bad_bits.irq, 3); // written back before the later checks
    serial_232_t bad_stops = com(1, 6, 8, 0, 3);
    EXPECT_EQ(driver.init_232(bad_stops), 1);
    EXPECT_EQ(driver.sio_error(), serial_driver::error_bits);
}

// The divisor is 115200 divided by the speed: 9600 gives 12, 1200 gives 96, and 110 gives 1047
// with the fraction dropped.
TEST_F(serial_driver_test, uart_is_given_divisor_line_control_and_modem_control) {
    struct entry {
        std::int16_t baud;
        std::uint16_t divisor;
    };
    const entry cases[] = {{0, 1047}, {3, 96}, {6, 12}, {10, 1}};
    for (const entry& e : cases) {
        test::fake_serial_line fresh_line;
        serial_driver d{fresh_line, pump};
        serial_232_t sr = com(1, e.baud, 7, 2, 2);
        SCOPED_TRACE(::testing::Message() << "baud " << e.baud);
        ASSERT_EQ(d.init_232(sr), 0);
        EXPECT_EQ(fresh_line.last_program.divisor, e.divisor);
        // Seven bits are 0x02, two stops 0x04 and even parity 0x18, together 0x1E.
        EXPECT_EQ(fresh_line.last_program.line_control, 0x1E);
        EXPECT_EQ(fresh_line.last_program.modem_control, 0x0F);
    }
}

// The value is bits - 5 in the two lowest bits, plus 0x04 for two stops, plus 0x08, 0x18, 0x28 or
// 0x38 for parity 1 to 4. Six bits with two stops thus give 1 + 4 = 5, and eight bits with space
// parity 3 + 0x38 = 0x3B.
TEST_F(serial_driver_test, line_control_for_bits_stops_and_parity) {
    struct entry {
        std::int16_t bits, stops, parity;
        std::uint8_t expected;
    };
    const entry cases[] = {
        {8, 1, 0, 0x03}, {7, 2, 0, 0x06}, {5, 1, 0, 0x00}, {6, 2, 0, 0x05}, {8, 1, 1, 0x0B}, // odd
        {8, 1, 2, 0x1B},                                                                     // even
        {8, 1, 3, 0x2B},                                                                     // mark
        {8, 1, 4, 0x3B}, // space
        {7, 2, 2, 0x1E},
    };
    for (const entry& e : cases) {
        test::fake_serial_line fresh_line;
        serial_driver d{fresh_line, pump};
        serial_232_t sr = com(1, 6, e.bits, e.parity, e.stops);
        ASSERT_EQ(d.init_232(sr), 0);
        EXPECT_EQ(fresh_line.last_program.line_control, e.expected)
            << e.bits << " bits, " << e.stops << " stops, parity " << e.parity;
    }
}

// Installs are counted, and only the first opens the line while only the last release closes it. A
// second init succeeds whatever its settings say and changes nothing on the line, so its caller
// shares the port as first opened.
TEST_F(serial_driver_test, second_init_counts_and_the_last_deinit_releases) {
    install();
    serial_232_t other = com(2, 3, 7, 1, 2);
    EXPECT_EQ(driver.init_232(other), 0);
    EXPECT_EQ(other.irq, 0); // not looked at
    EXPECT_EQ(driver.com_installed(), 2);
    EXPECT_EQ(line.opens, 1);
    EXPECT_EQ(line.last_adrs, 0x3F8) << "still the port opened first";

    driver.deinit_232();
    EXPECT_EQ(driver.com_installed(), 1);
    EXPECT_EQ(line.closes, 0);
    EXPECT_TRUE(line.is_open());

    driver.deinit_232();
    EXPECT_EQ(driver.com_installed(), 0);
    EXPECT_EQ(line.closes, 1);
    // The modem control lines are dropped together with the close.
    EXPECT_EQ(line.modem_control, 0);

    // The count must not go below 0, or the next install would no longer be seen as the first.
    driver.deinit_232(); // nothing installed: nothing happens
    EXPECT_EQ(driver.com_installed(), 0);
    EXPECT_EQ(line.closes, 1);
}

// A device that fails to open must leave the count at 0, so that a later init tries the open
// again. The reason as text comes from the line through device_error().
TEST_F(serial_driver_test, device_that_cannot_be_opened_is_refused_with_code_7) {
    line.refuse_open = true;
    serial_232_t sr = com(1);
    EXPECT_EQ(driver.init_232(sr), 1);
    EXPECT_EQ(driver.sio_error(), serial_driver::error_device);
    EXPECT_EQ(driver.com_installed(), 0);
    EXPECT_EQ(driver.device_error(), "no such serial device");
    // This must return although no stop was asked for: without an installed line no byte can ever
    // come, and waiting would not end.
    EXPECT_EQ(driver.get_232_wait(), -1); // nothing installed, nothing queued
}

TEST_F(serial_driver_test, full_receive_queue_keeps_the_newest_bytes) {
    install();
    // One byte more than fits, so exactly the oldest is dropped and counted.
    bytes in(serial_driver::queue_size + 1);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<std::uint8_t>(i % 251);
    line.deliver(in);
    EXPECT_EQ(driver.char_ready_232(), 2048);
    EXPECT_EQ(driver.sio_errct(), 1);
    EXPECT_EQ(driver.sio_error(), serial_driver::error_receive_overflow);
    EXPECT_EQ(driver.peek_232(), in[1]);
    EXPECT_EQ(take_all(), bytes(in.begin() + 1, in.end()));
    EXPECT_EQ(driver.char_ready_232(), 0);

    // Flushing the receive side also clears the error count and the last code.
    driver.flush_232_rcv();
    EXPECT_EQ(driver.sio_errct(), 0);
    EXPECT_EQ(driver.sio_error(), 0);
}

// Peeking leaves the byte and the ready count alone, so two peeks give the same 'w' and all 19
// bytes are still there to be taken. On an empty queue both peek and get return -1 at once.
TEST_F(serial_driver_test, receive_queue_wraps_and_peeks_without_taking) {
    install();
    EXPECT_EQ(driver.char_ready_232(), 0);
    EXPECT_EQ(driver.peek_232(), -1);
    EXPECT_EQ(driver.get_232(), -1);
    // Move the head and tail near the end of the ring, then across it.
    line.deliver(bytes(2000, 0x55));
    EXPECT_EQ(take_all().size(), 2000u);
    line.deliver("wrap around the end");
    EXPECT_EQ(driver.peek_232(), 'w');
    EXPECT_EQ(driver.peek_232(), 'w');
    EXPECT_EQ(driver.char_ready_232(), 19);
    const bytes got = take_all();
    EXPECT_EQ(std::string(got.begin(), got.end()), "wrap around the end");
    EXPECT_EQ(driver.sio_errct(), 0);
}

// Only the break bit sets the flag, also when an error bit comes with it, and later events without
// that bit do not clear it.
TEST_F(serial_driver_test, line_events_note_a_break) {
    install();
    line.line_event(line_status_bits::framing_error);
    EXPECT_EQ(driver.sio_break(), 0) << "an error is not a break";
    line.line_event(line_status_bits::break_interrupt | line_status_bits::framing_error);
    EXPECT_EQ(driver.sio_break(), 1);
    line.line_event(line_status_bits::parity_error);
    EXPECT_EQ(driver.sio_break(), 1) << "a break seen stays seen";
    // Break mode is off: readers still get bytes, not -2.
    line.deliver("z");
    EXPECT_EQ(driver.get_232(), 'z');
}

// The queue is empty before each send, so the driver kicks the transmitter, and the fake line
// takes the byte straight away. The value 0x142 goes out as 0x42.
TEST_F(serial_driver_test, byte_sent_to_an_idle_transmitter_goes_out_at_once) {
    install();
    EXPECT_EQ(driver.send_232('A'), 0);
    EXPECT_EQ(line.kicks, 1);
    EXPECT_EQ(line.sent_text(), "A");
    EXPECT_EQ(driver.send_232(0x142), 0); // only the low eight bits
    EXPECT_EQ(line.sent, (bytes{'A', 0x42}));
    EXPECT_EQ(driver.peek_232x(), -1);
}

// The first byte meets an empty queue and kicks the line. The second needs no kick, because a busy
// transmitter goes on to the next queued byte by itself.
TEST_F(serial_driver_test, busy_transmitter_is_kicked_only_for_an_empty_queue) {
    install();
    // From here on the line takes bytes only when drain() is called, which lets a test hold the
    // queue full.
    line.auto_drain = false;
    driver.send_232('a');
    driver.send_232('b');
    EXPECT_EQ(line.kicks, 1);
    EXPECT_EQ(driver.peek_232x(), 'a');
    line.drain();
    EXPECT_EQ(line.sent_text(), "ab");
}

// The queue takes 2048 bytes without a single pump, and the next send has to wait. The line drains
// during the third pump, so the send returns after exactly three, with its byte behind all the
// others.
TEST_F(serial_driver_test, full_send_queue_waits_until_the_line_makes_room) {
    install();
    line.auto_drain = false;
    bytes out(serial_driver::queue_size);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(i * 7);
        ASSERT_EQ(driver.send_232(out[i]), 0);
    }
    EXPECT_EQ(pump.pumps, 0);
    pump.actions[3] = [&] { line.drain(); };
    EXPECT_EQ(driver.send_232(0xEE), 0);
    EXPECT_EQ(pump.pumps, 3);
    EXPECT_EQ(line.sent, out); // nothing lost or reordered while full
    // The send makes room for its own byte only after the drain, so 0xEE is now the only one
    // queued.
    EXPECT_EQ(driver.peek_232x(), 0xEE);
    line.drain();
    EXPECT_EQ(line.sent.back(), 0xEE);
}

// A send on a full queue ends with -1 when the program is stopping or the device is gone, because
// no room will come. The byte is not queued, and the ones already there stay in place.
TEST(serial_driver_waits, full_send_queue_gives_up_when_nothing_can_drain_it) {
    struct entry {
        const char* what;
        std::function<void(test::fake_serial_line&, scripted_pump&)> event;
    };
    const entry cases[] = {
        {"stop requested", [](test::fake_serial_line&, scripted_pump& p) { p.stop = true; }},
        {"device unplugged", [](test::fake_serial_line& l, scripted_pump&) { l.unplug(); }},
    };
    for (const entry& e : cases) {
        SCOPED_TRACE(e.what);
        test::fake_serial_line line;
        scripted_pump pump;
        serial_driver driver{line, pump};
        serial_232_t sr = com(1);
        ASSERT_EQ(driver.init_232(sr), 0);
        line.auto_drain = false;
        for (std::size_t i = 0; i < serial_driver::queue_size; ++i)
            driver.send_232('x');
        // Both events come during the second pump, so a count of 2 shows that the send noticed at
        // once and did not pump again.
        pump.actions[2] = [&] { e.event(line, pump); };
        EXPECT_EQ(driver.send_232('y'), -1);
        EXPECT_EQ(pump.pumps, 2);
        EXPECT_EQ(driver.peek_232x(), 'x'); // the queue is as it was
    }
}

// Without an installed line bytes are still queued, but nothing can drain them, so a full queue
// refuses the next one without pumping.
TEST(serial_driver_waits, full_send_queue_with_nothing_installed_fails_at_once) {
    test::fake_serial_line line;
    scripted_pump pump;
    serial_driver driver{line, pump};
    for (std::size_t i = 0; i < serial_driver::queue_size; ++i)
        ASSERT_EQ(driver.send_232('x'), 0);
    EXPECT_EQ(driver.send_232('y'), -1);
    EXPECT_EQ(pump.pumps, 0);
    EXPECT_EQ(line.kicks, 0);
}

// init_232 must kick the line when it finds bytes already queued. A later send kicks only for an
// empty queue, so otherwise these would never start moving.
TEST_F(serial_driver_test, bytes_sent_before_install_go_out_when_installed) {
    EXPECT_EQ(driver.send_232('q'), 0);
    EXPECT_EQ(line.kicks, 0);
    install();
    EXPECT_EQ(line.kicks, 1);
    EXPECT_EQ(line.sent_text(), "q");
}

// The wait looks at the queue after each pump, so the byte that arrives in the fourth ends it
// there.
TEST_F(serial_driver_test, get_232_wait_pumps_until_a_byte_arrives) {
    install();
    pump.actions[4] = [&] { line.deliver("k"); };
    EXPECT_EQ(driver.get_232_wait(), 'k');
    EXPECT_EQ(pump.pumps, 4);
}

// The stop comes during the third pump and must end the wait before a fourth; -1 tells the caller
// that there is no byte.
TEST_F(serial_driver_test, get_232_wait_gives_up_when_stopping) {
    install();
    pump.actions[3] = [&] { pump.stop = true; };
    EXPECT_EQ(driver.get_232_wait(), -1);
    EXPECT_EQ(pump.pumps, 3);
}

// A link whose Dragon hangs up when told; check_peer sees it, as a stream
// link's does.
class hanging_up_link final : public link_port {
  public:
    // Only notes that the other side has left. broken() stays false until check_peer() is called,
    // so a wait that never checks the peer would go on.
    void hang_up() { gone_ = true; }
    void SET_PORT_BASE(int, int, int) override {}
    int IN_PORT_STATUS() override { return 0; }
    std::uint8_t READ_DATA() override { return 0; }
    void WRITE_DATA(std::uint8_t) override {}
    int OUT_PORT_STATUS() override { return 1; }
    void CLOSE_IO_PORT() override {}
    bool broken() const override { return broken_; }
    // Clears the seen break but not the hang-up itself, so the next check_peer() reports it again.
    void clear_break() override { broken_ = false; }
    void check_peer() override { broken_ = broken_ || gone_; }

  private:
    bool gone_ = false;
    bool broken_ = false;
};

// On the pump that watches the link, the driver's waits end when the Dragon
// that asked has gone: a read and a send on a full queue give up.
TEST_F(serial_driver_test, waits_end_when_the_dragon_hangs_up) {
    hanging_up_link link;
    // Wraps the scripted pump: the driver pumps through the watch, which passes each pump on and
    // lets a broken link count as a reason to stop.
    link_watch watch(pump, link);
    serial_driver watched{line, watch};
    serial_232_t sr = com(1);
    ASSERT_EQ(watched.init_232(sr), 0);
    // Hangs up inside the third pump; the wait must see it before pumping again.
    pump.actions[3] = [&] { link.hang_up(); };
    pump.actions[1000] = [&] { pump.stop = true; }; // so a fault ends the test, not hangs it
    EXPECT_EQ(watched.get_232_wait(), -1);
    EXPECT_EQ(pump.pumps, 3);
    line.auto_drain = false;
    int refused = 0;
    // One send more than the queue holds. The first 2048 are accepted even with the link gone,
    // since there is room, and the one after them must be refused.
    for (std::size_t i = 0; i <= serial_driver::queue_size && refused == 0; ++i)
        refused = watched.send_232('x') < 0 ? 1 : 0;
    EXPECT_EQ(refused, 1) << "a full send queue waited for a Dragon that is gone";
    EXPECT_EQ(pump.pumps, 3) << "gave up without waiting again";
}

// Bytes received before the unplug are handed out first, and -1 comes only when the queue is
// empty. No pump runs, since a line that is gone can bring nothing more.
TEST_F(serial_driver_test, get_232_wait_delivers_what_came_before_an_unplug) {
    install();
    line.deliver("hi");
    line.unplug();
    EXPECT_TRUE(driver.line_gone());
    EXPECT_EQ(driver.get_232_wait(), 'h');
    EXPECT_EQ(driver.get_232_wait(), 'i');
    EXPECT_EQ(driver.get_232_wait(), -1);
    EXPECT_EQ(pump.pumps, 0);
    // A fresh open after the last close gives a live line again.
    driver.deinit_232();
    // The deinit before this took the count to 0, so this install really opens the line and clears
    // the gone state; a second install on top of the first would not.
    install();
    EXPECT_FALSE(driver.line_gone());
}

// The last release pumps until the send queue is empty and only then closes; closing first would
// lose the three bytes still queued.
TEST_F(serial_driver_test, last_deinit_lets_the_send_queue_drain_first) {
    install();
    line.auto_drain = false;
    for (const char c : std::string("bye"))
        driver.send_232(static_cast<unsigned char>(c));
    pump.actions[2] = [&] { line.drain(); };
    driver.deinit_232();
    EXPECT_EQ(line.sent_text(), "bye");
    EXPECT_EQ(line.closes, 1);
}

// When the program is stopping, the release closes without waiting for the line. The unsent byte
// stays in the queue and is not thrown away.
TEST_F(serial_driver_test, deinit_on_stop_closes_and_leaves_the_queue) {
    install();
    line.auto_drain = false;
    driver.send_232('s');
    pump.stop = true;
    driver.deinit_232();
    EXPECT_EQ(line.closes, 1);
    EXPECT_EQ(driver.peek_232x(), 's');
    EXPECT_TRUE(line.sent.empty());
}

// Flushing the send side lets the bytes go out before it empties the queue. It also clears the
// error count and code, which the receive side shares.
TEST_F(serial_driver_test, flush_232_xmit_waits_for_the_line_then_empties) {
    install();
    line.auto_drain = false;
    driver.send_232('1');
    driver.send_232('2');
    // Two bytes more than fit, so that there is an error count of 2 for the flush to clear.
    line.deliver(bytes(serial_driver::queue_size + 2, 0));
    ASSERT_EQ(driver.sio_errct(), 2);
    pump.actions[2] = [&] { line.drain(); };
    driver.flush_232_xmit();
    EXPECT_EQ(line.sent_text(), "12");
    EXPECT_EQ(driver.sio_errct(), 0);
    EXPECT_EQ(driver.sio_error(), 0);

    // On stop it does not wait: the queue is emptied unsent.
    driver.send_232('3');
    pump.stop = true;
    driver.flush_232_xmit();
    EXPECT_EQ(driver.peek_232x(), -1);
    // A drain now finds nothing, which shows that '3' was dropped and not just held back.
    line.drain();
    EXPECT_EQ(line.sent_text(), "12");
}

// The break is switched on, the pump runs while it lasts, and then it is switched off. Both
// changes must be in the log, since a break left on would block the line.
TEST_F(serial_driver_test, sendbreak_holds_the_break_while_pumping) {
    install();
    driver.sio_sendbreak();
    EXPECT_EQ(line.break_log, (std::vector<bool>{true, false}));
    EXPECT_GT(pump.pumps, 0);
}

// Clearing the bit turns 0x0F into 0x0D and setting it restores 0x0F; the other bits keep their
// values. Before the install the call leaves the line alone.
TEST_F(serial_driver_test, setdtr_drives_bit_1_of_the_modem_control) {
    driver.sio_setdtr(0); // nothing installed: the line is not touched
    EXPECT_EQ(line.modem_control, 0);
    install();
    driver.sio_setdtr(0);
    EXPECT_EQ(line.modem_control, 0x0D);
    driver.sio_setdtr(1);
    EXPECT_EQ(line.modem_control, 0x0F);
}

// The inner scope ends the driver while the line still exists, so its close can be counted. No
// deinit_232 is called: the destructor alone must release the port.
TEST(serial_driver_lifetime, destruction_closes_an_open_line) {
    test::fake_serial_line line;
    null_event_pump pump;
    {
        serial_driver driver{line, pump};
        serial_232_t sr = com(3);
        ASSERT_EQ(driver.init_232(sr), 0);
    }
    EXPECT_EQ(line.closes, 1);
}

// One thread delivers while the other reads, and each byte is checked against a value worked out
// from its position, so a lost, doubled or swapped byte shows as a mismatch or a short count.
TEST(serial_driver_threads, reader_gets_every_byte_from_a_service_thread_in_order) {
    constexpr std::size_t total = 100000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    test::fake_serial_line line;
    scripted_pump pump; // gives up at the deadline so a broken producer cannot hang the test
    pump.stop_when = [deadline] { return std::chrono::steady_clock::now() > deadline; };
    serial_driver driver{line, pump};
    serial_232_t sr = com(1);
    ASSERT_EQ(driver.init_232(sr), 0);

    // The part i / 256 shifts each block of 256 by one, so value(0) is 0 and value(256) is 1.
    // Without it the pattern would repeat every 256 bytes and the loss of a whole block would go
    // unseen.
    auto value = [](std::size_t i) { return static_cast<std::uint8_t>((i * 31 + i / 256) & 0xFF); };
    std::thread producer([&] {
        std::size_t next = 0;
        bytes chunk;
        while (next < total && std::chrono::steady_clock::now() < deadline) {
            // Deliver only while there is room for a whole chunk.
            if (driver.char_ready_232() >= 1024) {
                // The queue drops its oldest bytes when full, so the producer has to hold back by
                // itself.
                std::this_thread::yield();
                continue;
            }
            // Sizes run 1, 2, 4 and so on up to 1024 and then stay there, with the last chunk cut
            // to what is left. At most 1023 bytes are waiting when a chunk comes, and 1023 + 1024
            // = 2047 still fits in 2048.
            const std::size_t n = std::min<std::size_t>(1 + next % 1024, total - next);
            chunk.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                chunk[i] = value(next + i);
            line.deliver(chunk);
            next += n;
        }
    });

    std::size_t got = 0;
    std::size_t mismatches = 0;
    for (; got < total; ++got) {
        const int c = driver.get_232_wait();
        // -1 comes here only when the pump stops at the deadline, and then the short count fails
        // the test below.
        if (c < 0) break;
        if (c != value(got)) ++mismatches;
    }
    // The thread uses this function's locals by reference, so it must end before they go;
    // destroying a thread that is not joined would also end the program. Its own deadline check
    // keeps this from blocking for good.
    producer.join();
    EXPECT_EQ(got, total);
    EXPECT_EQ(mismatches, 0u);
    // Zero proves that the producer's limit held and no byte was dropped for lack of room.
    EXPECT_EQ(driver.sio_errct(), 0);
    EXPECT_EQ(driver.char_ready_232(), 0);
}

} // namespace
} // namespace mk
