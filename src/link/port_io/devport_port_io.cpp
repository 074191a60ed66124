/*
 * Each register access is a one-byte pread or pwrite on a descriptor held from open() to the
 * destructor. The port number goes along as the offset, so no file position has to be kept between
 * calls.
 */
#include "link/port_io/devport_port_io.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace mk {

port_io_open_result devport_port_io::open() {
    const int fd = ::open("/dev/port", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM)
            return {nullptr,
                    "no permission for /dev/port: run as root, or use --link=io:raw with "
                    "CAP_SYS_RAWIO, or --link=lpt:/dev/parport0",
                    {}};
        if (errno == ENOENT || errno == ENXIO || errno == ENODEV)
            return {nullptr,
                    "no such device: /dev/port (this kernel has no port device: use --link=io:raw)",
                    {}};
        return {nullptr, std::string("cannot open /dev/port: ") + std::strerror(errno), {}};
    }
    // The constructor is private, out of reach of make_unique. From here the object owns fd.
    std::unique_ptr<devport_port_io> io(new devport_port_io(fd));
    return {std::move(io), {}, {}};
}

devport_port_io::~devport_port_io() {
    ::close(fd_);
}

std::uint8_t devport_port_io::inb(std::uint16_t port) {
    unsigned char v = 0xFF;
    // inb cannot report an error, so a failed read gives 0xFF, whose set bit 6 lpt_driver takes as
    // "not ready".
    if (::pread(fd_, &v, 1, port) != 1) return 0xFF;
    return v;
}

void devport_port_io::outb(std::uint16_t port, std::uint8_t value) {
    const unsigned char v = value;
    (void)!::pwrite(fd_, &v, 1, port);
}

} // namespace mk
