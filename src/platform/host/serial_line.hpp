// The serial hardware under the serial driver: one UART at a time, programmed
// with the register values an 8250 takes (divisor latch, line control, modem
// control), and a service thread that stands in for the UART's interrupt: it
// hands received bytes and line events to the driver and takes the bytes to
// send from the driver's send queue.
//
// UART addresses name the PC's standard ports: 0x3F8 COM1, 0x2F8 COM2,
// 0x3E8 COM3, 0x2E8 COM4. Which host device stands behind each is the
// implementation's business (termios_serial_line maps COMn to /dev/ttyS(n-1)
// unless told otherwise).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace mk {

// 8250 line control bits.
namespace line_control_bits {
inline constexpr std::uint8_t word_length_mask = 0x03; // data bits - 5
inline constexpr std::uint8_t two_stop_bits = 0x04;
inline constexpr std::uint8_t parity_enable = 0x08;
inline constexpr std::uint8_t even_parity = 0x10;
inline constexpr std::uint8_t stick_parity = 0x20;
inline constexpr std::uint8_t set_break = 0x40;
inline constexpr std::uint8_t divisor_latch_access = 0x80;
} // namespace line_control_bits

// 8250 modem control bits.
namespace modem_control_bits {
inline constexpr std::uint8_t dtr = 0x01;
inline constexpr std::uint8_t rts = 0x02;
inline constexpr std::uint8_t out1 = 0x04;
inline constexpr std::uint8_t out2 = 0x08;
} // namespace modem_control_bits

// 8250 line status bits, as reported with line events.
namespace line_status_bits {
inline constexpr std::uint8_t data_ready = 0x01;
inline constexpr std::uint8_t overrun_error = 0x02;
inline constexpr std::uint8_t parity_error = 0x04;
inline constexpr std::uint8_t framing_error = 0x08;
inline constexpr std::uint8_t break_interrupt = 0x10;
inline constexpr std::uint8_t transmit_holding_empty = 0x20;
} // namespace line_status_bits

// What the UART is programmed with.
struct uart_program {
    std::uint16_t divisor = 12;        // divisor latch, 1.8432 MHz clock: 115200 / bits per second
    std::uint8_t line_control = 0x03;  // line_control_bits (divisor latch access off)
    std::uint8_t modem_control = 0x0F; // modem_control_bits
};

// The driver's side of the service thread ("interrupt handler"). Every call
// comes from the service thread, one at a time, between open() and close().
class serial_interrupts {
  public:
    virtual ~serial_interrupts() = default;
    // Bytes that arrived on the line, in order.
    virtual void received(std::span<const std::uint8_t> bytes) = 0;
    // A line event: line_status_bits (break, parity or framing error, overrun).
    virtual void line_status(std::uint8_t status) = 0;
    // The transmitter can take bytes: up to out.size() bytes from the send
    // queue, the count returned; 0 when the queue is empty.
    virtual std::size_t transmit(std::span<std::uint8_t> out) = 0;
    // The device went away (unplugged, hung up, an I/O error). No further
    // calls follow until the next open().
    virtual void line_lost() = 0;
};

class serial_line {
  public:
    virtual ~serial_line() = default;

    // Opens the device behind uart_adrs, programs it and starts the service
    // thread, which calls sink until close(). False, with a one-line reason in
    // error and nothing left open, when it cannot.
    virtual bool open(std::uint16_t uart_adrs, const uart_program& program, serial_interrupts& sink,
                      std::string& error) = 0;
    virtual bool is_open() const = 0;
    // The send queue has new bytes: wake the transmitter if it is idle.
    virtual void kick_transmitter() = 0;
    virtual void set_modem_control(std::uint8_t modem_control) = 0;
    // Holds the line in the break state (true) or releases it.
    virtual void set_break(bool on) = 0;
    // Bytes handed to the device that it has not sent yet.
    virtual std::size_t output_pending() const = 0;
    // Stops the service thread, turns the modem lines off and closes the
    // device without waiting for its output. Nothing happens when not open.
    virtual void close() = 0;
};

} // namespace mk
