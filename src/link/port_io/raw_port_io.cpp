/*
 * Gets a range of I/O ports from the kernel, accesses them directly and gives them back on
 * destruction. MK_HAVE_PORT_IO selects the real code on x86; elsewhere open() returns an error and
 * creates no object, and the register methods are stubs.
 */
#include "link/port_io/raw_port_io.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define MK_HAVE_PORT_IO 1
#else
#define MK_HAVE_PORT_IO 0
#endif

namespace mk {

namespace {
const char* const permission_hint =
    "no permission for port I/O: run as root or with CAP_SYS_RAWIO, or use "
    "--link=lpt:/dev/parport0 (printer port) or --link=sim:tcp-listen:PORT (simulated cable)";
// ioperm is missing from the kernel (or refused by its sandbox): no user can fix that.
const char* const no_port_io_hint =
    "port I/O is not available on this kernel (ioperm: not implemented): use "
    "--link=lpt:/dev/parport0 (printer port), --link=io:devport (/dev/port) or "
    "--link=sim:tcp-listen:PORT (simulated cable)";
} // namespace

port_io_open_result raw_port_io::open(std::uint16_t base_addr, int count) {
#if MK_HAVE_PORT_IO
    // The sum is an int and cannot wrap at 16 bits: 0xFFFD + 3 = 0x10000 passes, with 0xFFFF as
    // its last port, while 0xFFFE + 3 is refused.
    if (base_addr + count > 0x10000)
        return {nullptr, "bad port address " + std::to_string(base_addr), {}};
    // Linux grants the ports to the calling thread, so a different thread already running cannot
    // use them.
    if (::ioperm(base_addr, static_cast<unsigned long>(count), 1) != 0) {
        if (errno == EPERM || errno == EACCES) return {nullptr, permission_hint, {}};
        if (errno == ENOSYS) return {nullptr, no_port_io_hint, {}};
        return {nullptr,
                std::string("port I/O at ") + std::to_string(base_addr) +
                    " refused: " + std::strerror(errno),
                {}};
    }
    // Created only after the grant, so the destructor gives back a range that was really obtained.
    std::unique_ptr<raw_port_io> io(new raw_port_io(base_addr, count));
    return {std::move(io), {}, {}};
#else
    (void)base_addr;
    (void)count;
    return {
        nullptr, "port I/O is not available on this processor: use --link=lpt:/dev/parport0", {}};
#endif
}

raw_port_io::~raw_port_io() {
#if MK_HAVE_PORT_IO
    ::ioperm(base_addr_, static_cast<unsigned long>(count_), 0);
#endif
}

std::uint8_t raw_port_io::inb(std::uint16_t port) {
#if MK_HAVE_PORT_IO
    // The :: picks the function from sys/io.h; a plain inb would call this method again without
    // end.
    return ::inb(port);
#else
    (void)port;
    return 0xFF;
#endif
}

void raw_port_io::outb(std::uint16_t port, std::uint8_t value) {
#if MK_HAVE_PORT_IO
    ::outb(value, port); // glibc's argument order: value, then port
#else
    (void)port;
    (void)value;
#endif
}

} // namespace mk
