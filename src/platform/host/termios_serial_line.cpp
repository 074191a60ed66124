// The host serial device behind the serial driver, with its service thread.
#include "platform/host/termios_serial_line.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/host/serial_termios.hpp"

namespace mk {
namespace {

// Copies the text into a string, since a later strerror() call may overwrite the buffer it
// returns.
std::string errno_text(int err) {
    return std::strerror(err);
}

// 0x3F8 gives "0x3F8"; the longest result, "0xFFFF", takes 7 chars with its terminator, so 16 are
// enough.
std::string hex_address(std::uint16_t adrs) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(adrs));
    return text;
}

// Modem line ioctls fail with ENOTTY or EINVAL on devices that have no modem
// lines (a pseudo-terminal); that is not an error for us.
void modem_lines(int fd, unsigned long request, int bits) {
    // An empty mask is skipped, as there is nothing to raise or drop.
    if (bits != 0) ::ioctl(fd, request, &bits);
}

} // namespace

termios_serial_line::termios_serial_line(std::map<int, std::string> com_devices)
    : com_devices_(std::move(com_devices)) {}

// A std::thread destroyed while joinable terminates the program, and the service thread uses this
// object, so it has to be joined before the members go.
termios_serial_line::~termios_serial_line() {
    close();
}

std::string termios_serial_line::device_for_com(int com) const {
    // The range check comes before the map lookup, so an entry under any other number is never
    // used.
    if (com < 1 || com > 4) return {};
    const auto found = com_devices_.find(com);
    if (found != com_devices_.end()) return found->second;
    // COM numbers count from 1 and ttyS numbers from 0: COM2 is /dev/ttyS1.
    return "/dev/ttyS" + std::to_string(com - 1);
}

// The position in com_addresses gives the number: 0x3E8 is at index 2, so it is COM3.
int termios_serial_line::com_for_address(std::uint16_t uart_adrs) {
    for (int i = 0; i < 4; ++i)
        if (com_addresses[i] == uart_adrs) return i + 1;
    return 0;
}

bool termios_serial_line::open(std::uint16_t uart_adrs, const uart_program& program,
                               serial_interrupts& sink, std::string& error) {
    // Opening again replaces the earlier line: its service thread is joined before any member is
    // set anew. A failure below therefore leaves the line closed, even if it was open before.
    close();

    const int com = com_for_address(uart_adrs);
    if (com == 0) {
        error = "no serial port at I/O address " + hex_address(uart_adrs);
        return false;
    }
    const std::string device = device_for_com(com);

    // O_NOCTTY keeps the device from becoming the program's controlling terminal. O_NONBLOCK stays
    // set after the open: the service thread relies on read() and write() returning EAGAIN instead
    // of blocking, or it could miss a wake-up from close().
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + device + ": " + errno_text(errno);
        return false;
    }
    // For failures before fd_ is set, when the local descriptor is all there is to undo. Callers
    // build the reason, errno text included, before the close here can change errno.
    auto fail = [&](std::string reason) {
        ::close(fd);
        error = std::move(reason);
        return false;
    };
    if (!::isatty(fd)) return fail(device + " is not a serial device");

    // Starts from the device's current settings, because apply_uart_program() changes selected
    // flags and leaves the rest as they are.
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return fail("cannot read the settings of " + device + ": " + errno_text(errno));
    apply_uart_program(settings, program);
    if (::tcsetattr(fd, TCSANOW, &settings) != 0)
        return fail("cannot set up " + device + ": " + errno_text(errno));

    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) return fail("cannot set up " + device + ": " + errno_text(errno));

    fd_ = fd;
    wake_fd_ = wake;
    sink_ = &sink;
    // This call and set_break() do nothing while fd_ is negative, so fd_ must be set first.
    set_modem_control(program.modem_control);
    set_break((program.line_control & line_control_bits::set_break) != 0);

    // The service thread works on this state without a lock, so it is all reset before the thread
    // starts.
    decoder_.reset();
    out_begin_ = out_end_ = 0;
    held_ = 0;
    want_output_ = true; // bytes may already be queued
    stopping_ = false;
    try {
        thread_ = std::thread([this] { service(); });
    } catch (const std::system_error& e) {
        error = "cannot start the service thread for " + device + ": " + e.what();
        ::close(wake_fd_);
        ::close(fd_);
        // With fd_ back at -1, is_open() is false and close() has nothing to do.
        wake_fd_ = fd_ = -1;
        sink_ = nullptr;
        return false;
    }
    return true;
}

bool termios_serial_line::is_open() const {
    return fd_ >= 0;
}

void termios_serial_line::kick_transmitter() {
    // Without an open line there is no thread to wake.
    if (wake_fd_ < 0) return;
    // An eventfd takes 8-byte writes and adds the value to its counter; a counter above 0 makes
    // the descriptor readable, which ends the poll() in service().
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) already means "wake up".
    while (::write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// Sets both lines to the given state: 0x01 raises DTR and drops RTS, 0x03 raises both. The out1
// and out2 bits have no effect here.
void termios_serial_line::set_modem_control(std::uint8_t modem_control) {
    if (fd_ < 0) return;
    int on = 0;
    int off = 0;
    ((modem_control & modem_control_bits::dtr) ? on : off) |= TIOCM_DTR;
    ((modem_control & modem_control_bits::rts) ? on : off) |= TIOCM_RTS;
    modem_lines(fd_, TIOCMBIS, on);
    modem_lines(fd_, TIOCMBIC, off);
}

void termios_serial_line::set_break(bool on) {
    if (fd_ < 0) return;
    ::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK);
}

std::size_t termios_serial_line::output_pending() const {
    if (fd_ < 0) return 0;
    // Adds the bytes still in out_buf_ to those queued in the kernel: with 3096 held and 1000
    // queued the result is 4096. If the ioctl fails, only the held bytes count.
    std::size_t pending = held_.load();
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0)
        pending += static_cast<std::size_t>(queued);
    return pending;
}

// Must not be called from a sink callback: those run on the service thread, which cannot join
// itself.
void termios_serial_line::close() {
    if (fd_ < 0) return;
    // The flag is set before the kick, so the thread finds it set when the kick wakes it from
    // poll().
    stopping_ = true;
    kick_transmitter();
    // After line_lost() the thread has ended but is still joinable, so it is joined here too. The
    // descriptors are closed only after the join, when nothing polls them any more.
    if (thread_.joinable()) thread_.join();

    ::ioctl(fd_, TIOCCBRK);
    set_modem_control(0);
    ::tcflush(fd_, TCIOFLUSH); // so that closing does not wait for the output
    ::close(fd_);
    ::close(wake_fd_);
    fd_ = wake_fd_ = -1;
    sink_ = nullptr;
    out_begin_ = out_end_ = 0;
    held_ = 0;
}

// One read returns the whole counter and sets it to 0, so several kicks end in one wake-up. With
// the counter already at 0 the read fails with EAGAIN, which is ignored.
void termios_serial_line::drain_wakeups() {
    std::uint64_t count = 0;
    while (::read(wake_fd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

void termios_serial_line::service() {
    for (;;) {
        // POLLOUT is asked for only while output is wanted; a device with room would otherwise end
        // every poll() at once and keep the idle thread spinning.
        pollfd fds[2] = {
            {fd_, static_cast<short>(POLLIN | (want_output_ ? POLLOUT : 0)), 0},
            {wake_fd_, POLLIN, 0},
        };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            sink_->line_lost();
            return;
        }
        // Checked before the device's events, so no sink call starts once close() has been
        // noticed.
        if (stopping_) return;
        if (fds[1].revents & POLLIN) {
            // The counter is emptied before write_output() asks the sink for bytes. A kick that
            // comes after this raises it again and ends the next poll(), even if want_output_ has
            // been cleared meanwhile.
            drain_wakeups();
            want_output_ = true;
        }

        const short device = fds[0].revents;
        if (device & POLLNVAL) {
            sink_->line_lost();
            return;
        }
        if (device & (POLLHUP | POLLERR)) {
            // A hang-up: deliver what arrived before it, then report it.
            while (read_input() == input_result::data) {
            }
            sink_->line_lost();
            return;
        }
        // One read per pass is enough: input left in the device makes the next poll() return at
        // once.
        if ((device & POLLIN) && read_input() == input_result::gone) {
            sink_->line_lost();
            return;
        }
        if (want_output_ && !write_output()) {
            sink_->line_lost();
            return;
        }
    }
}

termios_serial_line::input_result termios_serial_line::read_input() {
    for (;;) {
        const ssize_t n = ::read(fd_, in_buf_.data(), in_buf_.size());
        if (n > 0) {
            decoder_.decode(std::span<const std::uint8_t>(in_buf_.data(), std::size_t(n)), *sink_);
            return input_result::data;
        }
        // With VMIN 1 a terminal has no end of file: 0 means it hung up.
        if (n == 0) return input_result::gone;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return input_result::none;
        return input_result::gone; // EIO, ENXIO, ...
    }
}

bool termios_serial_line::write_output() {
    // A bounded number of chunks per pass, so a steady flow of output does
    // not keep input waiting.
    for (int chunk = 0; chunk < max_chunks_per_pass; ++chunk) {
        // The buffer is refilled only when all of it is written, which keeps the bytes in order.
        if (out_begin_ == out_end_) {
            out_begin_ = 0;
            // The count is capped at the buffer size, so a larger return value cannot push the
            // write below past the end.
            out_end_ = std::min(sink_->transmit(out_buf_), out_buf_.size());
            held_ = out_end_;
            if (out_end_ == 0) {
                want_output_ = false; // idle until the next kick
                return true;
            }
        }
        ssize_t n = 0;
        do {
            n = ::write(fd_, out_buf_.data() + out_begin_, out_end_ - out_begin_);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false; // EIO, ...
        if (n <= 0) return true; // no room: POLLOUT tells when there is
        // After a partial write the rest stays in place: if 1000 of 4096 bytes are taken, the next
        // write starts at 1000 and held_ is 3096.
        out_begin_ += std::size_t(n);
        held_ = out_end_ - out_begin_;
    }
    // The pass limit is reached, at most 16 chunks of 4096 bytes, with want_output_ still set, so
    // service() carries on after looking at the input again.
    return true;
}

} // namespace mk
