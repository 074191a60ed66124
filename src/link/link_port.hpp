// The byte-level link to the Dragon: the six operations every link driver
// offers (the register-level printer-port and 8255 drivers and the byte-stream
// links alike), plus what a multitasking host needs on top of them.
//
// The link is half-duplex and the driver decides its direction: reads turn it
// to input, writes to output. READ_DATA and WRITE_DATA return only when the
// byte has been handed over, or when the exchange has been cut off (the Dragon
// disconnected, or the program is stopping): from then on broken() is true,
// READ_DATA returns 0 and WRITE_DATA drops its byte at once, so a service
// half-way through a packet runs to its end without waiting. The stream reader
// drops that packet and calls clear_break() before it reads again.
//
// Runs of bytes: a link that already holds received bytes in a buffer (the
// stream links) shows them with peek_waiting() and gives them up with
// consume(), and moves data blocks with read_block() and write_block() in
// one go. Every other link (the register-level drivers) keeps the defaults,
// which are loops of the byte operations, so its register sequences are
// exactly those of READ_DATA and WRITE_DATA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace mk {

class link_port {
  public:
    virtual ~link_port() = default;

    // Opens the link at port_base and leaves it in the input direction.
    // irq and dma are accepted and not used.
    virtual void SET_PORT_BASE(int port_base, int irq, int dma) = 0;
    // 1 if the Dragon has a byte waiting; never waits. Turns the link to input.
    virtual int IN_PORT_STATUS() = 0;
    // Waits for a byte, takes it and acknowledges it. Turns the link to input.
    virtual std::uint8_t READ_DATA() = 0;
    // Hands one byte to the Dragon and waits until it has been taken.
    virtual void WRITE_DATA(std::uint8_t data_byte) = 0;
    // 1 if the Dragon has taken the last byte. Turns the link to output.
    virtual int OUT_PORT_STATUS() = 0;
    // Closes the link.
    virtual void CLOSE_IO_PORT() = 0;

    // Sends whatever reply bytes the link has gathered (a stream link sends a
    // whole reply in one system call). Register-level drivers have nothing to do.
    virtual void flush() {}
    // True once the exchange in progress was cut off (see above).
    virtual bool broken() const = 0;
    // Starts afresh after a break.
    virtual void clear_break() = 0;
    // A descriptor that turns readable when the link may have input (or a new
    // Dragon connects), for the idle wait; -1 for links that must be polled.
    virtual int wait_fd() const { return -1; }
    // Whether a Dragon is attached at all (a listening link between Dragons is not).
    virtual bool connected() const { return true; }

    // The bytes already received and not yet taken, without waiting and
    // without taking them; empty for a link that hands bytes over one at a
    // time. Valid until the next operation on the link.
    virtual std::span<const std::uint8_t> peek_waiting() { return {}; }
    // Takes the first n of the bytes peek_waiting() showed.
    virtual void consume(std::size_t /*n*/) {}
    // Reads exactly n bytes, waiting as READ_DATA does (zeros once broken).
    virtual void read_block(std::uint8_t* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            data[i] = READ_DATA();
    }
    // Writes n bytes as WRITE_DATA does.
    virtual void write_block(const std::uint8_t* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            WRITE_DATA(data[i]);
    }
    // Looks, without reading anything, whether the Dragon is still attached;
    // one found gone breaks the exchange as a failed read would. The waits
    // of the services call it, so a wait for the serial port ends when the
    // Dragon that asked has gone. Links that cannot tell do nothing.
    virtual void check_peer() {}
    // Whether a break means a new Dragon: a stream link sees a disconnect,
    // and whoever connects next starts afresh. A parallel cable cannot see a
    // Dragon reset, so a break there is not one.
    virtual bool disconnect_is_new_dragon() const { return false; }
};

} // namespace mk
