// The serial port driver: settings checks, the two 2048-byte ring queues with
// their drop-oldest rule, and the waits of the main thread. The line's service
// thread stands in for the UART's interrupt: it calls the handlers of
// uart_interrupts (received data, line status, transmitter empty, device
// gone). Both threads meet only under
// mutex_, and the driver never calls into the line while holding it (a line
// may call back into the driver from inside any of its operations).
#include "services/serial_driver.hpp"

#include <algorithm>

namespace mk {

namespace {

using std::chrono::milliseconds;
using steady = std::chrono::steady_clock;

// One slice of a wait: long enough not to burn the CPU, short enough that
// the screen and the signals stay live.
constexpr milliseconds wait_slice{10};
// The PC timer's tick (18.2 per second) that the driver's waits are counted in.
constexpr milliseconds tick{55};
constexpr int flush_ticks = 200;
constexpr int break_ticks = 5;
// How long the last deinit_232 lets queued bytes go out before closing.
constexpr milliseconds drain_on_close{2000};

constexpr std::uint8_t modem_on = modem_control_bits::dtr | modem_control_bits::rts |
                                  modem_control_bits::out1 | modem_control_bits::out2;
// The bit sio_setdtr drives: bit 1, as the PC driver had it.
constexpr std::uint8_t setdtr_bit = 0x02;

} // namespace

serial_driver::serial_driver(serial_line& line, event_pump& pump) : line_(line), pump_(pump) {}

serial_driver::~serial_driver() {
    if (line_.is_open()) line_.close();
}

std::uint8_t serial_driver::line_control_value(int bits, int stops, int parity) {
    using namespace line_control_bits;
    // Parity codes 0-4: none, odd, even, mark, space.
    static constexpr std::uint8_t parity_bits[5] = {
        0,
        parity_enable,
        parity_enable | even_parity,
        parity_enable | stick_parity,
        parity_enable | even_parity | stick_parity,
    };
    std::uint8_t value = static_cast<std::uint8_t>((bits - 5) & word_length_mask);
    if (stops == 2) value |= two_stop_bits;
    if (parity >= 0 && parity <= 4) value |= parity_bits[parity];
    return value;
}

// --- queues -----------------------------------------------------------------

int serial_driver::put_que(byte_queue& q, std::uint8_t c) {
    q.buf[q.tail] = c;
    q.tail = static_cast<std::uint16_t>((q.tail + 1) % queue_size);
    if (q.len < queue_size) {
        ++q.len;
        return 0;
    }
    // Full: the new byte took the oldest one's place.
    q.head = static_cast<std::uint16_t>((q.head + 1) % queue_size);
    return 2;
}

unsigned serial_driver::get_que(byte_queue& q) {
    if (q.len == 0) return 0xFFFF;
    const std::uint8_t c = q.buf[q.head];
    q.head = static_cast<std::uint16_t>((q.head + 1) % queue_size);
    --q.len;
    return c;
}

void serial_driver::note_change() {
    ++changes_;
    changed_.notify_all();
}

void serial_driver::pump_and_wait(std::uint64_t seen, milliseconds slice) {
    pump_.pump();
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, slice, [&] { return changes_ != seen; });
}

void serial_driver::pump_until(milliseconds duration, const std::function<bool()>& done) {
    const auto deadline = steady::now() + duration;
    for (;;) {
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(mutex_);
            if (line_gone_) return;
            seen = changes_;
        }
        // Taken after `seen`: a change that comes meanwhile ends the wait below.
        if (done()) return;
        const auto now = steady::now();
        if (now >= deadline || pump_.stop_requested()) return;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - now);
        pump_and_wait(seen, std::clamp(left, milliseconds{1}, wait_slice));
    }
}

bool serial_driver::send_queue_empty() const {
    std::lock_guard lock(mutex_);
    return xmit_.len == 0;
}

// --- installing and removing --------------------------------------------------

int serial_driver::init_232(serial_232_t& sr) {
    if (com_installed_ != 0) {
        // One more use of the port already installed, with its settings.
        ++com_installed_;
        return 0;
    }
    std::uint16_t adrs = 0;
    if (sr.comport >= 1 && sr.comport <= 4) {
        adrs = irq_adr_table[sr.comport - 1];
        if (sr.irq == 0) sr.irq = (sr.comport % 2 == 1) ? 4 : 3;
    } else {
        if (sr.irq == 0) {
            std::lock_guard lock(mutex_);
            sio_error_ = error_no_irq;
            return 1;
        }
        adrs = static_cast<std::uint16_t>(sr.comport);
    }
    int refusal = 0;
    if (sr.baud < 0 || sr.baud > 10)
        refusal = error_baud;
    else if (sr.bits < 5 || sr.bits > 8)
        refusal = error_bits;
    else if (sr.stops < 1 || sr.stops > 2)
        return 1; // refused without a code
    else if (sr.parity < 0 || sr.parity > 4)
        refusal = error_parity;
    if (refusal != 0) {
        std::lock_guard lock(mutex_);
        sio_error_ = refusal;
        return 1;
    }

    uart_adrs_ = adrs;
    program_ = uart_program{baud_table[sr.baud], line_control_value(sr.bits, sr.stops, sr.parity),
                            modem_on};

    bool leftover = false;
    {
        // A fresh line: cleared before open() since its service thread may
        // report from the moment it starts.
        std::lock_guard lock(mutex_);
        line_gone_ = false;
    }
    std::string error;
    if (!line_.open(uart_adrs_, program_, interrupts_, error)) {
        device_error_ = error;
        std::lock_guard lock(mutex_);
        sio_error_ = error_device;
        return 1;
    }
    device_error_.clear();
    com_installed_ = 1;
    {
        std::lock_guard lock(mutex_);
        leftover = xmit_.len != 0;
    }
    // Bytes queued before the port was installed (or left from its last use)
    // go out now.
    if (leftover) line_.kick_transmitter();
    return 0;
}

void serial_driver::deinit_232() {
    if (com_installed_ == 0) return;
    if (--com_installed_ != 0) return;

    // Let what is queued go out, within reason: the device may be stuck (flow
    // control) or gone, and the program may be stopping.
    pump_until(drain_on_close,
               [this] { return send_queue_empty() && line_.output_pending() == 0; });
    program_.modem_control = 0;
    line_.set_modem_control(0);
    line_.close();
}

// --- sending ----------------------------------------------------------------

int serial_driver::send_232(unsigned c) {
    bool was_empty = false;
    for (;;) {
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(mutex_);
            if (xmit_.len < queue_size) {
                was_empty = xmit_.len == 0;
                put_que(xmit_, static_cast<std::uint8_t>(c & 0xFF));
                break;
            }
            // Full, and nothing will drain it.
            if (line_gone_ || com_installed_ == 0) return -1;
            seen = changes_;
        }
        if (pump_.stop_requested()) return -1;
        pump_and_wait(seen, wait_slice);
    }
    // An idle transmitter raises no further event: start it for the first
    // byte of an empty queue. Outside the lock: the line may drain at once.
    if (com_installed_ != 0 && was_empty) line_.kick_transmitter();
    return 0;
}

int serial_driver::peek_232x() {
    std::lock_guard lock(mutex_);
    if (xmit_.len == 0) return -1;
    return xmit_.buf[xmit_.head];
}

void serial_driver::flush_232_xmit() {
    // Wait for the queue to go out; give up when nothing can drain it.
    pump_until(tick * flush_ticks, [this] { return com_installed_ == 0 || send_queue_empty(); });
    std::lock_guard lock(mutex_);
    xmit_.head = xmit_.tail = xmit_.len = 0;
    sio_error_ = 0;
    sio_errct_ = 0;
    note_change();
}

void serial_driver::sio_sendbreak() {
    if (com_installed_ == 0) return;
    line_.set_break(true);
    pump_until(tick * break_ticks, [] { return false; });
    line_.set_break(false);
}

void serial_driver::sio_setdtr(int set) {
    if (set != 0)
        program_.modem_control |= setdtr_bit;
    else
        program_.modem_control &= static_cast<std::uint8_t>(~setdtr_bit);
    if (com_installed_ != 0) line_.set_modem_control(program_.modem_control);
}

// --- receiving --------------------------------------------------------------

// The PC driver waited here for ever. We also return -1 when no byte can come
// any more: the device has gone (after what it delivered has been read), no
// port is installed, or the program is stopping. A read on a serial device
// then fails instead of hanging the server.
int serial_driver::get_232_wait() {
    for (;;) {
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(mutex_);
            if (rcv_.len != 0) return static_cast<int>(get_que(rcv_));
            if (sio_brkmode_ != 0 && sio_break_ != 0) {
                sio_break_ = 0;
                return -2;
            }
            if (line_gone_ || com_installed_ == 0) return -1;
            seen = changes_;
        }
        if (pump_.stop_requested()) return -1;
        pump_and_wait(seen, wait_slice);
    }
}

int serial_driver::get_232() {
    std::lock_guard lock(mutex_);
    if (rcv_.len == 0) return -1;
    if (sio_brkmode_ != 0 && sio_break_ != 0) {
        sio_break_ = 0;
        return -2;
    }
    return static_cast<int>(get_que(rcv_));
}

int serial_driver::peek_232() {
    std::lock_guard lock(mutex_);
    if (rcv_.len == 0) return -1;
    return rcv_.buf[rcv_.head];
}

int serial_driver::char_ready_232() const {
    std::lock_guard lock(mutex_);
    return rcv_.len;
}

void serial_driver::flush_232_rcv() {
    std::lock_guard lock(mutex_);
    rcv_.head = rcv_.tail = rcv_.len = 0;
    sio_error_ = 0;
    sio_errct_ = 0;
}

// --- state ------------------------------------------------------------------

int serial_driver::com_installed() const {
    return com_installed_;
}

int serial_driver::sio_error() const {
    std::lock_guard lock(mutex_);
    return sio_error_;
}

int serial_driver::sio_errct() const {
    std::lock_guard lock(mutex_);
    return sio_errct_;
}

int serial_driver::sio_break() const {
    std::lock_guard lock(mutex_);
    return sio_break_;
}

bool serial_driver::line_gone() const {
    std::lock_guard lock(mutex_);
    return line_gone_;
}

const std::string& serial_driver::device_error() const {
    return device_error_;
}

// --- the UART's interrupt (service thread) ------------------------------------

void serial_driver::uart_interrupts::received(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    serial_driver& d = driver_;
    std::lock_guard lock(d.mutex_);
    for (const std::uint8_t c : bytes) {
        if (d.rcv_.len == queue_size) {
            d.sio_error_ = error_receive_overflow;
            ++d.sio_errct_;
        }
        put_que(d.rcv_, c);
    }
    d.note_change();
}

void serial_driver::uart_interrupts::line_status(std::uint8_t status) {
    serial_driver& d = driver_;
    std::lock_guard lock(d.mutex_);
    if ((status & line_status_bits::break_interrupt) != 0) d.sio_break_ = 1;
    d.note_change();
}

std::size_t serial_driver::uart_interrupts::transmit(std::span<std::uint8_t> out) {
    serial_driver& d = driver_;
    std::lock_guard lock(d.mutex_);
    const std::size_t n = std::min<std::size_t>(out.size(), d.xmit_.len);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(get_que(d.xmit_));
    if (n != 0) d.note_change(); // room for a waiting sender, progress for a drain
    return n;
}

void serial_driver::uart_interrupts::line_lost() {
    serial_driver& d = driver_;
    std::lock_guard lock(d.mutex_);
    d.line_gone_ = true;
    d.note_change();
}

} // namespace mk
