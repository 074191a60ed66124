// Translation of 8250 register values into termios settings.
#include "platform/host/serial_termios.hpp"

#include <array>
#include <cstdlib>

namespace mk {
namespace {

struct speed_entry {
    unsigned bits_per_second;
    speed_t speed;
};

constexpr std::array<speed_entry, 17> standard_speeds{{
    {50, B50},
    {75, B75},
    {110, B110},
    {134, B134},
    {150, B150},
    {200, B200},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {1800, B1800},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
}};

constexpr unsigned uart_clock_rate = 115200; // 1.8432 MHz / 16

tcflag_t word_length_flag(std::uint8_t line_control) {
    switch (line_control & line_control_bits::word_length_mask) {
    case 0:
        return CS5;
    case 1:
        return CS6;
    case 2:
        return CS7;
    default:
        return CS8;
    }
}

// PARENB, PARODD and CMSPAR for the parity bits of the line control. The
// 8250's "stick" parity with odd selected holds the parity bit at 1 (mark),
// with even selected at 0 (space); CMSPAR with PARODD means mark.
tcflag_t parity_flags(std::uint8_t line_control) {
    if ((line_control & line_control_bits::parity_enable) == 0) return 0;
    const bool even = (line_control & line_control_bits::even_parity) != 0;
    const bool stick = (line_control & line_control_bits::stick_parity) != 0;
    tcflag_t flags = PARENB;
    if (!even) flags |= PARODD;
    if (stick) flags |= CMSPAR;
    return flags;
}

} // namespace

unsigned serial_bits_per_second(std::uint16_t divisor) {
    return uart_clock_rate / (divisor == 0 ? 1u : divisor);
}

speed_t serial_speed_for_divisor(std::uint16_t divisor) {
    const unsigned wanted = serial_bits_per_second(divisor);
    const speed_entry* best = &standard_speeds.front();
    for (const speed_entry& entry : standard_speeds) {
        const unsigned gap = entry.bits_per_second > wanted ? entry.bits_per_second - wanted
                                                            : wanted - entry.bits_per_second;
        const unsigned best_gap = best->bits_per_second > wanted ? best->bits_per_second - wanted
                                                                 : wanted - best->bits_per_second;
        if (gap < best_gap) best = &entry;
    }
    return best->speed;
}

unsigned serial_speed_bits_per_second(speed_t speed) {
    for (const speed_entry& entry : standard_speeds)
        if (entry.speed == speed) return entry.bits_per_second;
    return 0;
}

void apply_uart_program(termios& settings, const uart_program& program) {
    ::cfmakeraw(&settings);

    settings.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    // HUPCL: the modem lines drop at the last close even when the program
    // did not get to close() (a crash).
    settings.c_cflag |= CREAD | CLOCAL | HUPCL | word_length_flag(program.line_control);
    if (program.line_control & line_control_bits::two_stop_bits) settings.c_cflag |= CSTOPB;
    const tcflag_t parity = parity_flags(program.line_control);
    settings.c_cflag |= parity;

    // Errors and breaks are marked in the byte stream rather than dropped,
    // turned into NULs or into a signal.
    settings.c_iflag &= ~(IGNPAR | IGNBRK | BRKINT | ISTRIP | INPCK | IXON | IXOFF | IXANY);
    settings.c_iflag |= PARMRK;
    if (parity != 0) settings.c_iflag |= INPCK;

    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;

    const speed_t speed = serial_speed_for_divisor(program.divisor);
    ::cfsetispeed(&settings, speed);
    ::cfsetospeed(&settings, speed);
}

} // namespace mk
