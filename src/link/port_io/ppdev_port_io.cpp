/*
 * Translates absolute register accesses into ppdev ioctls, so a driver written for bare registers
 * can run over a parport device. open() asks for exclusive use, claims the port, checks its modes
 * and sets byte mode before handing the descriptor to an object. inb and outb then choose the
 * ioctl by the offset from base_addr_. The control register is split: its low four bits live in
 * the port, the others in upper_control_ and data_reverse_, which outb stores and inb merges back.
 */
#include "link/port_io/ppdev_port_io.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace mk {

namespace {
constexpr std::uint8_t control_low_bits = 0x0F;
constexpr std::uint8_t control_direction = 0x20;

// e is a copy of errno, which the string building here could otherwise overwrite.
std::string open_error(const std::string& dev, int e) {
    switch (e) {
    case ENOENT:
    case ENODEV:
        return "no such device: " + dev +
               " (no parallel port, or the ppdev module is not loaded: sudo modprobe ppdev)";
    case EACCES:
    case EPERM:
        return "permission denied: " + dev +
               " (add yourself to the lp group: sudo adduser $USER lp, then log in again)";
    case EBUSY:
        return dev + " is busy: another program has it";
    default:
        return "cannot open " + dev + ": " + std::strerror(e);
    }
}
} // namespace

port_io_open_result ppdev_port_io::open(const std::string& device, std::uint16_t base_addr) {
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return {nullptr, open_error(device, errno), {}};
    // The message is built before the call, so strerror(errno) in it still sees the ioctl's error
    // and not one from close().
    auto fail = [&](std::string message) {
        ::close(fd);
        return port_io_open_result{nullptr, std::move(message), {}};
    };
    // Has to precede PPCLAIM: ppdev applies the exclusive flag when the port is first claimed.
    if (::ioctl(fd, PPEXCL) != 0) {
        if (errno == ENOTTY || errno == EINVAL)
            return fail(device + " is not a parallel port device (expected /dev/parportN)");
        return fail("cannot get exclusive use of " + device + ": " + std::strerror(errno));
    }
    if (::ioctl(fd, PPCLAIM) != 0) {
        if (errno == ENXIO || errno == EBUSY)
            return fail(device +
                        " is busy: another driver or program has it (a printer driver? try: "
                        "sudo rmmod lp)");
        if (errno == ENOTTY || errno == EINVAL)
            return fail(device + " is not a parallel port device (expected /dev/parportN)");
        return fail("cannot claim " + device + ": " + std::strerror(errno));
    }
    std::string notice;
    unsigned int modes = 0;
    // A port without tristate still opens, with a notice; a failed query adds none.
    if (::ioctl(fd, PPGETMODES, &modes) == 0 && !(modes & PARPORT_MODE_TRISTATE))
        notice = device + " reports no bidirectional mode: set the port to PS/2 (or EPP/ECP) "
                          "in the BIOS setup, or the Dragon's bytes cannot be read";
    // Byte mode is only bookkeeping in ppdev; a port that can tristate turns
    // its data lines around with PPDATADIR either way.
    int mode = IEEE1284_MODE_BYTE;
    ::ioctl(fd, PPSETMODE, &mode);
    std::unique_ptr<ppdev_port_io> io(new ppdev_port_io(fd, base_addr));
    return {std::move(io), {}, notice};
}

ppdev_port_io::~ppdev_port_io() {
    ::ioctl(fd_, PPRELEASE);
    ::close(fd_);
}

std::uint8_t ppdev_port_io::inb(std::uint16_t port) {
    unsigned char v = 0xFF;
    // The difference is an int, so a port below the base goes negative and reaches default instead
    // of wrapping.
    switch (port - base_addr_) {
    case 0:
        ::ioctl(fd_, PPRDATA, &v);
        return v;
    case 1:
        ::ioctl(fd_, PPRSTATUS, &v);
        return v;
    case 2:
        // Counts as 0 on failure, so a caller's read-modify-write does not raise all four low
        // lines.
        if (::ioctl(fd_, PPRCONTROL, &v) != 0) v = 0;
        // Low bits 0x0C with the direction reversed read as 0x2C; a data_reverse_ still at -1
        // reads as output.
        return static_cast<std::uint8_t>((v & control_low_bits) | upper_control_ |
                                         (data_reverse_ == 1 ? control_direction : 0));
    default:
        return 0xFF;
    }
}

void ppdev_port_io::outb(std::uint16_t port, std::uint8_t value) {
    unsigned char v = value;
    switch (port - base_addr_) {
    case 0:
        ::ioctl(fd_, PPWDATA, &v);
        return;
    case 2: {
        int reverse = (value & control_direction) ? 1 : 0;
        // Strobe pulses keep the direction and skip this ioctl. The initial -1 makes the first
        // control write issue it, and a failure leaves the old state, so the next write tries
        // again.
        if (reverse != data_reverse_ && ::ioctl(fd_, PPDATADIR, &reverse) == 0)
            data_reverse_ = reverse;
        upper_control_ = value & 0xD0; // bits 4, 6, 7; bit 5 is data_reverse_
        // Writing 0x2D sets reverse to 1, upper_control_ to 0x00 and sends 0x0D.
        v = value & control_low_bits;
        ::ioctl(fd_, PPWCONTROL, &v);
        return;
    }
    default:
        return; // the status register is read-only
    }
}

} // namespace mk
