#include "link/stream/stream_link.hpp"

#include <algorithm>
#include <thread>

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
    awaiting_turn_ = quick_dragon_ = false;
}

std::size_t stream_link::receive(std::uint8_t* data, std::size_t n) {
    const long got = endpoint_->read_some(data, n);
    if (got < 0) {
        lose_dragon();
        return 0;
    }
    if (got > 0 && awaiting_turn_) {
        // The Dragon's first bytes since the last reply went out.
        awaiting_turn_ = false;
        quick_dragon_ = std::chrono::steady_clock::now() - replied_at_ < turnaround_spin;
    }
    return static_cast<std::size_t>(got);
}

void stream_link::fill() {
    in_pos_ = in_len_ = 0;
    in_len_ = receive(in_.data(), in_.size());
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
    // The Dragon's turn: the time its answer takes is measured from here.
    awaiting_turn_ = true;
    replied_at_ = std::chrono::steady_clock::now();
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
    if (!broken_ && !have_input() && awaiting_turn_ && quick_dragon_) {
        // A Dragon that answered the last reply at once is looked for a
        // little longer: waking from poll() takes longer than its answer.
        while (std::chrono::steady_clock::now() - replied_at_ < turnaround_spin) {
            fill();
            if (broken_ || have_input() || !awaiting_turn_) break;
            // The processor goes to whoever is ready to run meanwhile: on a
            // machine with one processor that may be the Dragon itself.
            std::this_thread::yield();
        }
        // Not this time: the next reply is left to poll().
        if (awaiting_turn_) quick_dragon_ = false;
    }
    return (!broken_ && have_input()) ? 1 : 0;
}

std::size_t stream_link::await_input(std::uint8_t* direct, std::size_t direct_size) {
    if (broken_) return 0;
    if (!out_.empty()) send_pending();
    while (!broken_ && !have_input()) {
        if (!endpoint_->connected()) {
            lose_dragon();
            break;
        }
        if (direct != nullptr) {
            const std::size_t got = receive(direct, direct_size);
            if (got > 0) return got;
        } else {
            fill();
        }
        if (broken_ || have_input()) break;
        endpoint_->wait_io(false, wait_slice_ms);
        pump_.pump();
        if (pump_.stop_requested()) lose_dragon();
    }
    return 0;
}

bool stream_link::wait_for_input() {
    await_input(nullptr, 0);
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
        if (!have_input()) {
            // A rest of at least a buffer's worth comes straight from the
            // connection into the block, in as few reads as it arrives in;
            // a shorter one through the buffer, which may take the next
            // packet's bytes with it. Neither reads past the block's end.
            const std::size_t rest = n - done;
            done += await_input(rest >= read_chunk ? data + done : nullptr, rest);
            if (broken_) {
                std::fill(data + done, data + n, std::uint8_t{0});
                return;
            }
            continue;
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
