// Running the Dragon's command lines on the host, and the host's clock.
#include "services/system_services.hpp"

#include <array>
#include <utility>

#include "core/request_layouts.hpp"

namespace mk {

system_services::system_services(message_io& io, clock_source& clock, command_runner& runner,
                                 output_sink command_output, bool commands_enabled)
    : io_(io), clock_(clock), runner_(runner), command_output_(std::move(command_output)),
      commands_enabled_(commands_enabled) {}

// Only the clock request sends a reply. A command line, whether run or refused, writes nothing to
// io_ here, and a code that matches neither request falls through without effect.
void system_services::process_misc_message(std::uint8_t command, packet_view data_packet) {
    if (command == request_code::run_command) {
        if (!commands_enabled_) return;
        // The line ends at the first zero byte, else with the parameters.
        const auto line = data_packet.field(layout::run_command::command_string);
        // An empty field is not filtered out: the runner is then called with an empty string.
        execute_dos_command(std::string(line.begin(), line.end()));
        return;
    }
    if (command == request_code::read_clock) {
        std::array<std::uint8_t, rtc_packet_size> time_packet{};
        // The packet is filled before the first call on io_, so the reply carries a finished set
        // of six values.
        read_system_clock(time_packet);
        io_.output_message();
        io_.WRITE_DATA(rtc_packet_size);
        io_.transfer_output_buffer(rtc_packet_size, time_packet.data());
    }
}

void system_services::handle(std::uint8_t command, packet_view packet) {
    process_misc_message(command, packet);
}

void system_services::execute_dos_command(const std::string& command_string) {
    runner_.run(command_string, command_output_);
}

time_packet_type system_services::time_packet() const {
    // One reading supplies all six fields, so they belong to the same moment; separate readings
    // could straddle midnight and pair the old date with the new time.
    const local_date_time now = clock_.local_now();
    auto byte = [](int v) { return static_cast<std::uint8_t>(v); };
    time_packet_type t;
    // Keeps two digits, also for negative years: 2024 gives 24, while -1 leaves remainder -1, then
    // 99.
    t.year = byte(((now.year % 100) + 100) % 100);
    t.month = byte(now.month);
    t.day = byte(now.day);
    t.hours = byte(now.hours);
    t.minutes = byte(now.minutes);
    t.seconds = byte(now.seconds);
    return t;
}

void system_services::read_system_clock(
    std::span<std::uint8_t, rtc_packet_size> data_packet) const {
    const time_packet_type t = time_packet();
    // Bytes are placed one by one, so the order sent doesn't depend on how time_packet_type is
    // laid out.
    data_packet[0] = t.year;
    data_packet[1] = t.month;
    data_packet[2] = t.day;
    data_packet[3] = t.hours;
    data_packet[4] = t.minutes;
    data_packet[5] = t.seconds;
}

} // namespace mk
