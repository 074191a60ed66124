#include "link/port_io/sim_port_io.hpp"

namespace mk {

namespace {
constexpr std::uint8_t lpt_strobe = 0x01;
constexpr std::uint8_t lpt_input = 0x20;
constexpr std::uint8_t lpt_handshake = 0x40;
// Status bits other than the handshake, as an idle printer port shows them.
constexpr std::uint8_t lpt_status_idle = 0x9F & ~lpt_handshake;
constexpr std::uint8_t ppi_flag = 0x02;
constexpr std::uint8_t ppi_strobe_idle = 0x04; // STB/ACK input idles high
constexpr std::uint8_t ppi_mode_set = 0x80;
constexpr std::uint8_t ppi_port_b_input = 0x02;
} // namespace

sim_port_io::sim_port_io(std::unique_ptr<stream_endpoint> endpoint, link_driver_kind model,
                         std::uint16_t base_addr)
    : endpoint_(std::move(endpoint)), model_(model), base_addr_(base_addr) {
    out_.reserve(batch_bytes);
}

std::uint8_t sim_port_io::inb(std::uint16_t port) {
    const int offset = port - base_addr_;
    if (model_ == link_driver_kind::lpt)
        return (offset >= 0 && offset <= 2) ? lpt_in(offset) : 0xFF;
    return (offset >= 0 && offset <= 3) ? ppi_in(offset) : 0xFF;
}

void sim_port_io::outb(std::uint16_t port, std::uint8_t value) {
    const int offset = port - base_addr_;
    if (model_ == link_driver_kind::lpt) {
        if (offset >= 0 && offset <= 2) lpt_out(offset, value);
    } else if (offset >= 0 && offset <= 3) {
        ppi_out(offset, value);
    }
}

bool sim_port_io::take_disconnect() {
    const bool was = disconnect_pending_;
    disconnect_pending_ = false;
    return was;
}

int sim_port_io::wait_fd() const {
    // Unsent output needs polling to go out: no descriptor to sleep on then.
    return out_sent_ < out_.size() ? -1 : endpoint_->wait_fd();
}

void sim_port_io::check_peer() {
    if (disconnect_pending_ || !endpoint_->peer_hung_up()) return;
    endpoint_->drop_connection();
    dragon_gone();
}

void sim_port_io::dragon_gone() {
    disconnect_pending_ = true;
    in_pos_ = in_len_ = 0;
    out_.clear();
    out_sent_ = 0;
    presenting_ = false;
    input_buffer_full_ = false;
    // The direction stays as the PC last set it: the next Dragon follows it.
}

bool sim_port_io::byte_waiting() {
    if (in_pos_ < in_len_) return true;
    in_pos_ = in_len_ = 0;
    if (!endpoint_->connected()) {
        // A new Dragon only once the driver has seen the old one go.
        if (!disconnect_pending_) endpoint_->ensure_connected();
        return false;
    }
    const long n = endpoint_->read_some(in_.data(), in_.size());
    if (n > 0) {
        in_len_ = static_cast<std::size_t>(n);
        return true;
    }
    if (n < 0) dragon_gone();
    return false;
}

bool sim_port_io::try_send() {
    if (!endpoint_->connected()) {
        out_.clear(); // nobody to take it
        out_sent_ = 0;
        return true;
    }
    if (out_sent_ < out_.size()) {
        const long n = endpoint_->write_some(out_.data() + out_sent_, out_.size() - out_sent_);
        if (n < 0) {
            dragon_gone();
            return true;
        }
        out_sent_ += static_cast<std::size_t>(n);
    }
    if (out_sent_ == out_.size()) {
        out_.clear();
        out_sent_ = 0;
    }
    return out_.size() - out_sent_ < max_unsent_bytes;
}

bool sim_port_io::room_for_more() {
    // Output goes out in batches; the Dragon holds the PC off only when a lot is unsent.
    if (out_.size() - out_sent_ < max_unsent_bytes) return true;
    return try_send();
}

void sim_port_io::to_dragon(std::uint8_t b) {
    if (!endpoint_->connected()) return; // nobody to take it
    out_.push_back(b);
    if (out_.size() - out_sent_ >= batch_bytes) try_send();
}

void sim_port_io::turn_to_input() {
    try_send();
    mode_ = dragon_mode::sending;
}

// --- printer port ---------------------------------------------------------

std::uint8_t sim_port_io::lpt_in(int offset) {
    switch (offset) {
    case 0:
        if (control_ & lpt_input) return presenting_ ? in_[in_pos_] : 0xFF;
        return data_latch_;
    case 1: {
        bool ready = false;
        if (mode_ == dragon_mode::sending) {
            if (!presenting_) presenting_ = byte_waiting();
            ready = presenting_;
        } else if (mode_ == dragon_mode::receiving) {
            ready = room_for_more();
        }
        return ready ? lpt_status_idle : (lpt_status_idle | lpt_handshake);
    }
    default:
        return control_;
    }
}

void sim_port_io::lpt_out(int offset, std::uint8_t value) {
    if (offset == 0) {
        data_latch_ = value;
        if (expect_first_byte_ && mode_ == dragon_mode::receiving) {
            expect_first_byte_ = false;
            to_dragon(value);
        }
        return;
    }
    if (offset != 2) return; // the status register is read-only
    const bool strobe_was = control_ & lpt_strobe;
    const bool strobe_now = value & lpt_strobe;
    control_ = value;
    if (!strobe_was && strobe_now) {
        lpt_pulse();
    } else if (strobe_was == strobe_now) {
        direction_set_ = true;
        direction_input_ = value & lpt_input;
    }
}

void sim_port_io::lpt_pulse() {
    if (direction_set_) {
        direction_set_ = false;
        expect_first_byte_ = false;
        if (direction_input_) {
            turn_to_input();
        } else {
            mode_ = dragon_mode::receiving;
            expect_first_byte_ = true; // announced by this pulse, written right after it
        }
        return;
    }
    if (mode_ == dragon_mode::sending) {
        if (presenting_) {
            consume_byte();
            presenting_ = false;
        }
    } else if (mode_ == dragon_mode::receiving) {
        expect_first_byte_ = false;
        to_dragon(data_latch_);
    }
}

// --- 8255 -----------------------------------------------------------------

std::uint8_t sim_port_io::ppi_in(int offset) {
    switch (offset) {
    case 1:
        if (mode_ == dragon_mode::sending && input_buffer_full_) {
            port_b_ = in_[in_pos_];
            consume_byte();
            input_buffer_full_ = false;
        }
        return port_b_;
    case 2: {
        bool flag = false;
        if (mode_ == dragon_mode::sending) {
            if (!input_buffer_full_) input_buffer_full_ = byte_waiting();
            flag = input_buffer_full_;
        } else if (mode_ == dragon_mode::receiving) {
            flag = room_for_more();
        }
        return static_cast<std::uint8_t>((flag ? ppi_flag : 0) | ppi_strobe_idle);
    }
    default:
        return 0x00; // port A is an output; the control word reads back nothing useful
    }
}

void sim_port_io::ppi_out(int offset, std::uint8_t value) {
    if (offset == 1) {
        port_b_ = value;
        if (mode_ == dragon_mode::receiving) to_dragon(value);
        return;
    }
    if (offset != 3 || !(value & ppi_mode_set)) return; // port A, or a port C bit set/reset
    input_buffer_full_ = false;                         // a mode word resets the handshake flags
    if (value & ppi_port_b_input)
        turn_to_input();
    else
        mode_ = dragon_mode::receiving;
}

} // namespace mk
