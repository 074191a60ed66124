#include "link/stream/stream_link.hpp"

#include <algorithm>

namespace mk {

stream_link::stream_link(std::unique_ptr<stream_endpoint> endpoint, event_pump& pump,
                         const clock_source& clock)
    : endpoint_(std::move(endpoint)), pump_(pump), clock_(clock) {
    out_.reserve(1024);
}

void stream_link::SET_PORT_BASE(int, int, int) {
    // The endpoint was opened with the link; a waiting Dragon may be taken now.
    endpoint_->ensure_connected();
}

void stream_link::lose_dragon() {
    // Whatever was half read or half written belonged to the Dragon that left.
    broken_ = true;
    in_pos_ = in_len_ = 0;
    out_.clear();
}

void stream_link::fill() {
    in_pos_ = in_len_ = 0;
    const long n = endpoint_->read_some(in_.data(), in_.size());
    if (n > 0)
        in_len_ = static_cast<std::size_t>(n);
    else if (n < 0)
        lose_dragon();
}

void stream_link::check_peer() {
    if (broken_ || !endpoint_->peer_hung_up()) return;
    endpoint_->drop_connection();
    lose_dragon();
}

void stream_link::send_pending() {
    std::size_t sent = 0;
    std::uint64_t last_progress_ms = clock_.now_ms();
    while (sent < out_.size()) {
        const long n = endpoint_->write_some(out_.data() + sent, out_.size() - sent);
        if (n < 0) {
            lose_dragon();
            return;
        }
        sent += static_cast<std::size_t>(n);
        if (sent == out_.size()) break;
        const std::uint64_t now = clock_.now_ms();
        if (n > 0) last_progress_ms = now;
        if (now - last_progress_ms >= stall_limit_ms) {
            // The Dragon stopped taking its reply: as good as gone.
            endpoint_->drop_connection();
            lose_dragon();
            return;
        }
        endpoint_->wait_io(true, wait_slice_ms);
        pump_.pump();
        if (pump_.stop_requested()) {
            lose_dragon();
            return;
        }
    }
    out_.clear();
}

void stream_link::flush() {
    if (!broken_ && !out_.empty()) send_pending();
}

int stream_link::IN_PORT_STATUS() {
    if (broken_) return 0;
    if (!out_.empty()) send_pending();
    if (have_input()) return 1;
    if (!endpoint_->connected()) {
        endpoint_->ensure_connected(); // a new Dragon is read from on the next call
        return 0;
    }
    fill();
    return (!broken_ && have_input()) ? 1 : 0;
}

bool stream_link::wait_for_input() {
    if (broken_) return false;
    if (!out_.empty()) send_pending();
    while (!broken_ && !have_input()) {
        if (!endpoint_->connected()) {
            lose_dragon();
            break;
        }
        fill();
        if (broken_ || have_input()) break;
        endpoint_->wait_io(false, wait_slice_ms);
        pump_.pump();
        if (pump_.stop_requested()) lose_dragon();
    }
    return !broken_;
}

std::uint8_t stream_link::READ_DATA() {
    if (!wait_for_input()) return 0;
    return in_[in_pos_++];
}

std::span<const std::uint8_t> stream_link::peek_waiting() {
    if (broken_) return {};
    return {in_.data() + in_pos_, in_len_ - in_pos_};
}

void stream_link::consume(std::size_t n) {
    in_pos_ += std::min(n, in_len_ - in_pos_);
}

void stream_link::read_block(std::uint8_t* data, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        if (!wait_for_input()) {
            std::fill(data + done, data + n, std::uint8_t{0});
            return;
        }
        const std::size_t take = std::min(n - done, in_len_ - in_pos_);
        std::copy_n(in_.data() + in_pos_, take, data + done);
        in_pos_ += take;
        done += take;
    }
}

void stream_link::write_block(const std::uint8_t* data, std::size_t n) {
    if (broken_ || n == 0) return;
    if (!endpoint_->connected()) {
        lose_dragon();
        return;
    }
    out_.insert(out_.end(), data, data + n);
    if (out_.size() >= max_pending_output) send_pending();
}

void stream_link::WRITE_DATA(std::uint8_t data_byte) {
    if (broken_) return;
    if (!endpoint_->connected()) {
        lose_dragon();
        return;
    }
    out_.push_back(data_byte);
    if (out_.size() >= max_pending_output) send_pending();
}

int stream_link::OUT_PORT_STATUS() {
    return (!broken_ && endpoint_->connected()) ? 1 : 0;
}

void stream_link::CLOSE_IO_PORT() {
    flush();
}

} // namespace mk
