// How a UART program (8250 divisor latch, line control, modem control) maps
// onto a host serial device's termios settings. Pure functions over a termios
// record, so every flag can be checked without a device.
//
//  - Speed: 115200 / divisor bits per second (divisor 0 counts as 1), taken
//    to the nearest standard termios speed (B50 ... B115200).
//  - Raw bytes, receiver on, modem status lines ignored (CLOCAL), no flow
//    control of any kind; reads return as soon as one byte is there.
//  - Word length, stop bits and parity (odd, even, mark, space) from the
//    line control bits.
//  - Breaks and bytes with parity errors are reported in-band with PARMRK
//    (0xFF 0x00 0x00 for a break, 0xFF 0x00 X for a bad X, 0xFF 0xFF for a
//    data byte 0xFF); serial_input_decoder turns them back into events.
#pragma once

#include <termios.h>

#include <cstdint>

#include "platform/host/serial_line.hpp"

namespace mk {

// The bits per second a divisor gives on the 1.8432 MHz clock.
unsigned serial_bits_per_second(std::uint16_t divisor);

// The standard termios speed nearest to what divisor gives.
speed_t serial_speed_for_divisor(std::uint16_t divisor);

// The bits per second of a standard termios speed constant (0 if unknown).
unsigned serial_speed_bits_per_second(speed_t speed);

// Sets up settings (raw mode, speed, framing, error reporting) for program.
// The divisor latch access and set break bits of the line control are not
// termios matters and are ignored here.
void apply_uart_program(termios& settings, const uart_program& program);

} // namespace mk
