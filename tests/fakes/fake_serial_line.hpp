// A serial line for tests: no device and no thread. The test plays the
// service thread: deliver() hands bytes to the driver as if they had arrived,
// drain() takes what the driver has queued for sending, and auto_drain makes
// every kick_transmitter() drain at once (an ever-ready transmitter).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/serial_line.hpp"

namespace mk::test {

class fake_serial_line final : public serial_line {
  public:
    bool open(std::uint16_t uart_adrs, const uart_program& program, serial_interrupts& sink,
              std::string& error) override {
        ++opens;
        if (refuse_open) {
            error = "no such serial device";
            return false;
        }
        open_ = true;
        last_adrs = uart_adrs;
        last_program = program;
        sink_ = &sink;
        return true;
    }
    bool is_open() const override { return open_; }
    void kick_transmitter() override {
        ++kicks;
        if (auto_drain) drain();
    }
    void set_modem_control(std::uint8_t mcr) override { modem_control = mcr; }
    void set_break(bool on) override { break_log.push_back(on); }
    std::size_t output_pending() const override { return 0; }
    void close() override {
        if (open_) ++closes;
        open_ = false;
        sink_ = nullptr;
    }

    // Bytes arriving on the line.
    void deliver(const std::vector<std::uint8_t>& bytes) {
        if (sink_ != nullptr) sink_->received(bytes);
    }
    void deliver(const std::string& text) {
        deliver(std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    void line_event(std::uint8_t status) {
        if (sink_ != nullptr) sink_->line_status(status);
    }
    // The device goes away.
    void unplug() {
        if (sink_ != nullptr) sink_->line_lost();
        sink_ = nullptr;
    }
    // Everything the driver has queued goes "out" and is appended to sent.
    void drain() {
        if (sink_ == nullptr) return;
        std::uint8_t chunk[256];
        while (std::size_t n = sink_->transmit(chunk))
            sent.insert(sent.end(), chunk, chunk + n);
    }
    std::string sent_text() const { return std::string(sent.begin(), sent.end()); }

    bool refuse_open = false;
    bool auto_drain = true;
    int opens = 0;
    int closes = 0;
    int kicks = 0;
    std::uint16_t last_adrs = 0;
    uart_program last_program{};
    std::uint8_t modem_control = 0;
    std::vector<bool> break_log;
    std::vector<std::uint8_t> sent;

  private:
    bool open_ = false;
    serial_interrupts* sink_ = nullptr;
};

} // namespace mk::test
