// The stream reader: everything the Dragon sends is one byte stream of
// terminal text in which request packets are announced by 0xAA 0xFF 0xFF.
// process_message() drains what the link has waiting, showing text bytes
// through the text sink and handing each complete packet (code, count,
// parameters) to the dispatcher, which answers it before the reader goes on.
// Where the link holds its bytes in a buffer, plain text is found with a
// scan for the escape byte and shown a run at a time; packets and the bytes
// around an escape are read a byte at a time, as from every other link.
//
// messg_state: 0 plain text, 1 one 0xAA held back, 2 0xAA 0xFF held back.
// Held-back bytes are shown as soon as the next byte shows that no escape
// follows, even in a later burst.
//
// A service sees exactly the parameter bytes its packet brought (a
// packet_view over them), never what an earlier packet left in the buffer.
//
// A packet cut off by the link (the Dragon went away, or the program is
// stopping) is dropped without being served, and the reader starts again in
// plain text. On a link where a break means a new Dragon, the new-Dragon
// action runs then too (what the last one left open is let go); a break that
// message_event() finds is dealt with in the same call, so a Dragon that
// disconnects while the link is idle is let go at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "core/text_sink.hpp"
#include "link/link_port.hpp"

namespace mk {

class event_pump;
class request_dispatch;
class trace_log;

// What a stream link's new Dragon needs let go of what the last one left.
class new_dragon_listener {
  public:
    virtual ~new_dragon_listener() = default;
    // Run after each break on a link whose breaks mean a new Dragon.
    virtual void new_dragon() = 0;
};

class message_stream {
  public:
    // Bytes between two pump() calls while a burst streams in, so the screen
    // stays live when the Dragon never pauses.
    static constexpr int pump_interval_bytes = 256;

    // trace: the --trace log, if one is kept; new_dragon: told of each new
    // Dragon on a stream link, if anything needs letting go.
    message_stream(link_port& link, text_sink& text, request_dispatch& dispatch, event_pump& pump,
                   trace_log* trace = nullptr, new_dragon_listener* new_dragon = nullptr);

    // 1 if the link has a byte ready.
    int message_event();
    // Reads and handles every byte the link has waiting.
    void process_message();

    int messg_state() const { return messg_state_; }
    // How many times message_event() found a byte from the Dragon waiting:
    // it changes whenever the Dragon has spoken.
    std::uint64_t heard_count() const { return heard_; }
    // The link's descriptor for the idle wait (-1 for a polled link).
    int wait_fd() const { return link_.wait_fd(); }

  private:
    void process_supervisor_message();
    void show(std::uint8_t b);
    // Shows the plain text at the start of run and takes it; the count taken.
    std::size_t take_text_run(std::span<const std::uint8_t> run);
    void recover_from_break();

    link_port& link_;
    text_sink& text_;
    request_dispatch& dispatch_;
    event_pump& pump_;
    trace_log* trace_;
    new_dragon_listener* new_dragon_;
    int messg_state_ = 0;
    std::uint64_t heard_ = 0;
    // A packet whose escape has been read and which has not been served
    // yet, and its code once read: what a break cuts off.
    bool in_packet_ = false;
    std::optional<std::uint8_t> packet_code_;
    std::array<std::uint8_t, 256> packet_buffer_{};
};

} // namespace mk
