// The serial port driver: one port at a time behind a 2048-byte receive queue
// and a 2048-byte send queue. The main loop's thread puts bytes to send and
// takes received bytes; the line's service thread (standing in for the UART's
// interrupt) fills the receive queue and drains the send queue. That UART
// side (its register values, its interrupt handlers) is the driver's own:
// this interface speaks of the port, its settings record, its queues and
// what it has seen.
//
//  - Queues drop their oldest byte when a byte arrives while they are full.
//  - init_232 checks its settings in a fixed order, each failure with its
//    code in sio_error: port by address without a line 4, baud 3, bits 5,
//    stops (no code), parity 6; a device that cannot be opened 7.
//  - The port is installed by the first successful init_232 and counts
//    further ones; it is released when deinit_232 has matched them all.
//  - Parity codes: 0 none, 1 odd, 2 even, 3 mark, 4 space.
//  - Waits (get_232_wait, send_232 on a full queue) call pump() so the
//    screen and the signals stay live; they give up with -1 when the program
//    is stopping or the device has gone, instead of waiting for ever.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/event_pump.hpp"
#include "platform/host/serial_line.hpp"

namespace mk {

// The settings of one serial port, six signed 16-bit fields in this order.
struct serial_232_t {
    std::int16_t comport = 0; // 1-4: COM1-COM4; otherwise the UART's I/O address
    std::int16_t irq = 0;     // 0: the port's usual line, written back by init_232
    std::int16_t baud = 0;    // index into baud_table
    std::int16_t bits = 0;    // data bits, 5-8
    std::int16_t parity = 0;  // 0-4 (see above)
    std::int16_t stops = 0;   // 1 or 2
};

class serial_driver {
  public:
    static constexpr std::size_t queue_size = 2048;
    // sio_error codes.
    static constexpr int error_receive_overflow = 1;
    static constexpr int error_baud = 3;
    static constexpr int error_no_irq = 4;
    static constexpr int error_bits = 5;
    static constexpr int error_parity = 6;
    static constexpr int error_device = 7;

    serial_driver(serial_line& line, event_pump& pump);
    ~serial_driver();
    serial_driver(const serial_driver&) = delete;
    serial_driver& operator=(const serial_driver&) = delete;

    // --- what the file service uses -------------------------------------
    // 0 installed (or one more use of the installed port), 1 refused.
    int init_232(serial_232_t& sr);
    // Releases one use; the last one lets the send queue drain (for up to
    // two seconds, pumping), turns the line off and closes the device.
    void deinit_232();
    // Queues one byte, waiting while the queue is full. 0 queued; -1 when
    // the byte could not be queued (stopping, device gone, or nothing
    // installed to drain a full queue).
    int send_232(unsigned c);
    // The next received byte 0-255; -2 for a seen break in break mode; -1
    // when none will come (stopping, or the device has gone and the queue is
    // empty).
    int get_232_wait();
    // Bytes in the receive queue.
    int char_ready_232() const;

    // --- the rest of the driver -----------------------------------------
    int get_232();   // -1 empty, -2 break (break mode), else the next byte
    int peek_232();  // -1 empty, else the next byte, left in the queue
    int peek_232x(); // -1 empty, else the next byte to send, left in the queue
    void flush_232_rcv();
    // Waits (pumping) until the send queue is empty or 200 ticks of 55 ms
    // have passed, then empties it; both error counters become 0.
    void flush_232_xmit();
    void sio_sendbreak();     // break on the line for 5 ticks of 55 ms
    void sio_setdtr(int set); // bit 1 (0x02) of the modem control, as the PC driver did

    // --- the port's state, for tests and diagnostics ---------------------
    // Uses of the installed port (init_232 calls not yet matched); 0: none.
    int com_installed() const;
    // The last sio_error code; 0: none.
    int sio_error() const;
    // Bytes that arrived while the receive queue was full.
    int sio_errct() const;
    // 1 once a break was seen on the line.
    int sio_break() const;
    // True once the installed device has gone away.
    bool line_gone() const;
    // The reason the last init_232 could not open the device.
    const std::string& device_error() const;

  private:
    // The UART's interrupt handler, which the line's service thread calls:
    // received data, line status, transmitter empty, the device gone.
    class uart_interrupts final : public serial_interrupts {
      public:
        explicit uart_interrupts(serial_driver& driver) : driver_(driver) {}
        void received(std::span<const std::uint8_t> bytes) override;
        void line_status(std::uint8_t status) override;
        std::size_t transmit(std::span<std::uint8_t> out) override;
        void line_lost() override;

      private:
        serial_driver& driver_;
    };

    // The UART base addresses of COM1-COM4, and the divisor latch values
    // (1.8432 MHz clock) by baud index.
    static constexpr std::uint16_t irq_adr_table[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    static constexpr std::uint16_t baud_table[11] = {1047, 768, 384, 96, 48, 24, 12, 6, 3, 2, 1};
    // The line control value for bits, stops and parity (checked values).
    static std::uint8_t line_control_value(int bits, int stops, int parity);

    // A ring of queue_size bytes: head is the next byte to take, tail the
    // next free place, len the bytes held.
    struct byte_queue {
        std::array<std::uint8_t, queue_size> buf{};
        std::uint16_t head = 0;
        std::uint16_t tail = 0;
        std::uint16_t len = 0;
    };

    // Queue operations; the caller holds mutex_. put_que stores c at the
    // tail: 0, or 2 when the queue was full and its oldest byte was lost.
    // get_que: the byte at the head, 0xFFFF when empty.
    static int put_que(byte_queue& q, std::uint8_t c);
    static unsigned get_que(byte_queue& q);

    // Marks a change of the shared state and wakes every waiter; the caller
    // holds mutex_.
    void note_change();
    // Keeps the program live, then sleeps until the shared state has changed
    // since `seen` (a value of changes_) or `slice` has passed.
    void pump_and_wait(std::uint64_t seen, std::chrono::milliseconds slice);
    // Pumps and waits until done() holds (called without mutex_ held), or
    // `duration` has passed, or the program is stopping, or the line is gone.
    void pump_until(std::chrono::milliseconds duration, const std::function<bool()>& done);
    bool send_queue_empty() const;

    serial_line& line_;
    event_pump& pump_;
    uart_interrupts interrupts_{*this};

    // Shared with the service thread, guarded by mutex_.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t changes_ = 0;
    byte_queue rcv_{};
    byte_queue xmit_{};
    int sio_error_ = 0;
    int sio_errct_ = 0;
    int sio_break_ = 0;
    bool line_gone_ = false;

    // Main thread only.
    int com_installed_ = 0;
    int sio_brkmode_ = 0; // report breaks as -2 when non-zero; nothing sets it
    std::uint16_t uart_adrs_ = 0;
    uart_program program_{0, 0, 0}; // divisor, line control, modem control
    std::string device_error_;
};

} // namespace mk
