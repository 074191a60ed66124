/*
 * Runs the printer-port handshake through register reads and writes. current_dir_ (0 input, 1
 * output) remembers the direction, so READ_DATA and WRITE_DATA turn the port around only when it
 * differs. SET_PORT_BASE comes first, because the register addresses are built from the base it
 * stores.
 */
#include "link/lpt_driver.hpp"

namespace mk {

lpt_driver::lpt_driver(port_io& io, event_pump& pump, cable_state* cable)
    : register_link(io, pump, cable) {}

// Both writes start from one read of the control register, so the other bits survive: 0x2C becomes
// 0x2D, then 0x2C again.
void lpt_driver::send_strobe() {
    const std::uint8_t ctrl_state = io_.inb(reg(control_offset));
    io_.outb(reg(control_offset), ctrl_state | control_strobe);
    io_.outb(reg(control_offset), ctrl_state & static_cast<std::uint8_t>(~control_strobe));
}

void lpt_driver::init_in_port() {
    current_dir_ = 0;
    io_.outb(reg(control_offset), io_.inb(reg(control_offset)) | control_input);
    send_strobe();
}

void lpt_driver::init_out_port() {
    io_.outb(reg(control_offset),
             io_.inb(reg(control_offset)) & static_cast<std::uint8_t>(~control_input));
    io_.outb(reg(data_offset), 0x00);
    current_dir_ = 1;
    send_strobe();
}

void lpt_driver::SET_PORT_BASE(int port_base, int, int) {
    base_addr_ = static_cast<std::uint16_t>(port_base);
    // The strobe must be low first, or the pulse from init_in_port() would have no rising edge.
    io_.outb(reg(control_offset),
             io_.inb(reg(control_offset)) & static_cast<std::uint8_t>(~control_strobe));
    init_in_port();
}

std::uint8_t lpt_driver::READ_DATA() {
    if (broken_) return 0;
    if (current_dir_ != 0) init_in_port();
    // A failed wait returns before the pulse, so no unread byte is acknowledged.
    if (!wait_ready()) return 0;
    const std::uint8_t data_read = io_.inb(reg(data_offset));
    send_strobe(); // tells the Dragon the byte was taken
    return data_read;
}

void lpt_driver::WRITE_DATA(std::uint8_t data_byte) {
    if (broken_) return;
    if (current_dir_ != 1) {
        // The turn-around pulse announces this byte: it gets no pulse of its own.
        init_out_port();
        io_.outb(reg(data_offset), data_byte);
    } else {
        io_.outb(reg(data_offset), data_byte);
        send_strobe();
    }
    wait_ready();
}

} // namespace mk
