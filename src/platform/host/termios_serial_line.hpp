// The serial line over the host's serial devices (termios). COM1..COM4, named
// by their UART addresses 0x3F8, 0x2F8, 0x3E8 and 0x2E8, stand for
// /dev/ttyS0../dev/ttyS3 unless the command line (--com N:DEVICE) names
// another device.
//
// open() opens the device without waiting for carrier, sets it up from the
// UART program (see serial_termios) and starts a service thread that stands
// in for the UART's interrupt:
//  - it polls the device for input (always) and output room (only while the
//    sink has bytes to send), and an eventfd that kick_transmitter() and
//    close() signal;
//  - input is decoded (serial_input_decoder) into sink.received() and
//    sink.line_status() calls;
//  - output is taken from sink.transmit() and written without blocking;
//    whatever the device did not take is held and written first next time,
//    so nothing is lost or reordered;
//  - a hang-up or an I/O error on the device calls sink.line_lost() once and
//    ends the thread; the device stays open until close().
//
// close() joins the service thread, so it must not be called while holding a
// lock that the sink's callbacks take.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

#include "platform/host/serial_input_decoder.hpp"
#include "platform/host/serial_line.hpp"

namespace mk {

class termios_serial_line final : public serial_line {
  public:
    static constexpr std::uint16_t com_addresses[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    static constexpr std::size_t chunk_size = 4096;

    // com_devices: COM number (1-4) -> device path; the others keep their
    // default /dev/ttyS(n-1).
    explicit termios_serial_line(std::map<int, std::string> com_devices = {});
    ~termios_serial_line() override;
    termios_serial_line(const termios_serial_line&) = delete;
    termios_serial_line& operator=(const termios_serial_line&) = delete;

    // The device path behind COM n (1-4); empty for any other n.
    std::string device_for_com(int com) const;
    // The COM number (1-4) of a UART address, 0 if it names none.
    static int com_for_address(std::uint16_t uart_adrs);

    bool open(std::uint16_t uart_adrs, const uart_program& program, serial_interrupts& sink,
              std::string& error) override;
    bool is_open() const override;
    void kick_transmitter() override;
    void set_modem_control(std::uint8_t modem_control) override;
    void set_break(bool on) override;
    std::size_t output_pending() const override;
    void close() override;

  private:
    enum class input_result : std::uint8_t { data, none, gone };
    static constexpr int max_chunks_per_pass = 16;

    void service();
    // One read, decoded to the sink.
    input_result read_input();
    // Hands sink bytes to the device; false once the device has gone. Leaves
    // want_output_ set while bytes are held or may be waiting.
    bool write_output();
    void drain_wakeups();

    std::map<int, std::string> com_devices_;
    int fd_ = -1;
    int wake_fd_ = -1;
    serial_interrupts* sink_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stopping_{false};

    // Service thread's state.
    serial_input_decoder decoder_;
    std::array<std::uint8_t, chunk_size> in_buf_{};
    std::array<std::uint8_t, chunk_size> out_buf_{};
    std::size_t out_begin_ = 0;
    std::size_t out_end_ = 0;
    bool want_output_ = false;
    std::atomic<std::size_t> held_{0}; // out_end_ - out_begin_, read by output_pending()
};

} // namespace mk
