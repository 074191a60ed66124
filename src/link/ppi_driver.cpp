/*
 * Moves bytes through port B of an 8255 card, turning the port around when a call needs the other
 * direction. READ_DATA waits before it touches the data, WRITE_DATA afterwards.
 */
#include "link/ppi_driver.hpp"

namespace mk {

ppi_driver::ppi_driver(port_io& io, event_pump& pump, cable_state* cable)
    : register_link(io, pump, cable) {}

void ppi_driver::init_in_port() {
    io_.outb(reg(control_offset), mode_1b_input);
    current_dir_ = 0;
}

void ppi_driver::init_out_port() {
    io_.outb(reg(control_offset), mode_1b_output);
    current_dir_ = 1;
}

void ppi_driver::SET_PORT_BASE(int port_base, int, int) {
    base_addr_ = static_cast<std::uint16_t>(port_base);
    init_in_port();
}

std::uint8_t ppi_driver::READ_DATA() {
    if (broken_) return 0;
    if (current_dir_ != 0) init_in_port();
    if (!wait_ready()) return 0;
    return io_.inb(reg(port_b_offset)); // the read clears the input-buffer-full flag
}

void ppi_driver::WRITE_DATA(std::uint8_t data_byte) {
    if (broken_) return;
    if (current_dir_ != 1) init_out_port();
    io_.outb(reg(port_b_offset), data_byte);
    // Returns once the Dragon took the byte or the wait gave up.
    wait_ready();
}

} // namespace mk
