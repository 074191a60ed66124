#include "core/message_stream.hpp"

#include <cstring>

#include "core/packet_view.hpp"
#include "core/protocol_bytes.hpp"
#include "core/request_dispatch.hpp"
#include "core/trace_log.hpp"
#include "platform/event_pump.hpp"

namespace mk {

namespace {
constexpr std::uint8_t esc_first = protocol::escape_lead;
constexpr std::uint8_t esc_next = protocol::escape_follow;
} // namespace

message_stream::message_stream(link_port& link, text_sink& text, request_dispatch& dispatch,
                               event_pump& pump, trace_log* trace, new_dragon_listener* new_dragon)
    : link_(link), text_(text), dispatch_(dispatch), pump_(pump), trace_(trace),
      new_dragon_(new_dragon) {}

int message_stream::message_event() {
    if (link_.broken()) recover_from_break();
    const int waiting = link_.IN_PORT_STATUS();
    // A Dragon found gone by this look is let go now, not when the next one
    // speaks: what it left open is closed and its screen given back at once.
    if (link_.broken()) recover_from_break();
    if (waiting == 1) ++heard_;
    return waiting;
}

void message_stream::show(std::uint8_t b) {
    text_.output_text(b);
    if (trace_) trace_->text_byte(b);
}

std::size_t message_stream::take_text_run(std::span<const std::uint8_t> run) {
    // Plain text up to the next escape byte goes out in one call; the escape
    // byte itself is taken as the start of a possible packet.
    const auto* at =
        static_cast<const std::uint8_t*>(std::memchr(run.data(), esc_first, run.size()));
    const std::size_t text = at == nullptr ? run.size() : static_cast<std::size_t>(at - run.data());
    if (text > 0) {
        text_.output_text_run(run.first(text));
        if (trace_) trace_->text_run(run.first(text));
    }
    const std::size_t taken = at == nullptr ? text : text + 1;
    link_.consume(taken);
    if (at != nullptr) messg_state_ = 1;
    return taken;
}

void message_stream::process_message() {
    std::size_t since_pump = 0;
    while (true) {
        if (link_.broken()) {
            recover_from_break();
            if (pump_.stop_requested()) break;
        }
        if (link_.IN_PORT_STATUS() != 1) break;
        if (messg_state_ == 0) {
            const auto run = link_.peek_waiting();
            if (!run.empty()) {
                since_pump += take_text_run(run);
                if (since_pump >= pump_interval_bytes) {
                    since_pump = 0;
                    pump_.pump();
                    if (pump_.stop_requested()) break;
                }
                continue;
            }
        }
        const std::uint8_t data_byte = link_.READ_DATA();
        if (link_.broken()) continue;
        switch (messg_state_) {
        case 0:
            if (data_byte == esc_first)
                messg_state_ = 1;
            else
                show(data_byte);
            break;
        case 1:
            if (data_byte == esc_next) {
                messg_state_ = 2;
            } else {
                show(esc_first);
                if (data_byte != esc_first) {
                    show(data_byte);
                    messg_state_ = 0;
                }
            }
            break;
        default:
            if (data_byte == esc_next) {
                messg_state_ = 0;
                process_supervisor_message();
                since_pump = pump_interval_bytes; // a request is a natural point to refresh
            } else {
                show(esc_first);
                show(esc_next);
                if (data_byte == esc_first) {
                    messg_state_ = 1;
                } else {
                    show(data_byte);
                    messg_state_ = 0;
                }
            }
            break;
        }
        if (++since_pump >= static_cast<std::size_t>(pump_interval_bytes)) {
            since_pump = 0;
            pump_.pump();
            if (pump_.stop_requested()) break;
        }
    }
    link_.flush();
}

void message_stream::process_supervisor_message() {
    in_packet_ = true;
    packet_code_.reset();
    const std::uint8_t command = link_.READ_DATA();
    if (link_.broken()) return;
    packet_code_ = command;
    const std::uint8_t param_count = link_.READ_DATA();
    if (trace_ && param_count > 0 && !link_.broken())
        trace_->awaiting_parameters(command, param_count);
    for (int i = 0; i < param_count; ++i)
        packet_buffer_[i] = link_.READ_DATA();
    if (link_.broken()) return; // cut off: drop it unserved
    // The service sees the parameters that arrived, and nothing an earlier
    // packet left behind them.
    const packet_view packet({packet_buffer_.data(), param_count});
    if (trace_) trace_->request(command, packet);
    dispatch_.dispatch(command, packet);
    link_.flush();
    if (link_.broken()) return; // the reply was cut off: the break tells of it
    in_packet_ = false;
    if (trace_) trace_->end_of_request();
}

void message_stream::recover_from_break() {
    // Whatever was held back or half read belonged to a Dragon that is gone.
    messg_state_ = 0;
    link_.clear_break();
    const bool stopping = pump_.stop_requested();
    if (trace_) trace_->link_break(stopping, in_packet_, packet_code_);
    in_packet_ = false;
    packet_code_.reset();
    if (!stopping && new_dragon_ != nullptr && link_.disconnect_is_new_dragon())
        new_dragon_->new_dragon();
}

} // namespace mk
