// Two services of the host's operating system for the Dragon: request 21 runs
// a command line through the host's command interpreter (no reply; its output
// goes to the PC's screen raw, not through the terminal emulation), and
// request 33 returns the local date and time.
//
// Reply to 33: header 0xAA 0xFF 0xFF, 6 (rtc_packet_size), then the
// time_packet_type record: year % 100, month, day, hours, minutes, seconds,
// one plain binary byte each.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/message_io.hpp"
#include "core/packet_view.hpp"
#include "core/request_handler.hpp"
#include "platform/host/clock_source.hpp"
#include "platform/host/command_runner.hpp"

namespace mk {

struct time_packet_type {
    std::uint8_t year = 0;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    std::uint8_t hours = 0;
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
};

class system_services final : public request_handler {
  public:
    using output_sink = std::function<void(std::span<const std::uint8_t>)>;
    static constexpr std::uint8_t rtc_packet_size = 6;

    // commands_enabled false (--no-commands): request 21 is dropped unrun.
    system_services(message_io& io, clock_source& clock, command_runner& runner,
                    output_sink command_output, bool commands_enabled);

    // Request 21's command line is data_packet up to its first zero byte, or
    // all of it; request 33 reads no parameters.
    void process_misc_message(std::uint8_t command, packet_view data_packet);
    void handle(std::uint8_t command, packet_view packet) override;

    // Runs command_string and waits for it; its result is not used.
    void execute_dos_command(const std::string& command_string);
    // The current local date and time into data_packet[0..5].
    void read_system_clock(std::span<std::uint8_t, rtc_packet_size> data_packet) const;
    time_packet_type time_packet() const;

  private:
    message_io& io_;
    clock_source& clock_;
    command_runner& runner_;
    output_sink command_output_;
    bool commands_enabled_ = true;
};

} // namespace mk
