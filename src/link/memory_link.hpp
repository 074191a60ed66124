// A link whose Dragon side is two byte buffers in memory: what the Dragon
// "sent" is fed in, what the PC wrote is collected. Reading past the fed
// bytes breaks the exchange, as a Dragon that went away would. Used by the
// tests, the benchmarks and the fuzz target.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "link/link_port.hpp"

namespace mk {

class memory_link final : public link_port {
  public:
    void feed(std::span<const std::uint8_t> bytes) {
        input_.insert(input_.end(), bytes.begin(), bytes.end());
    }
    void feed(std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes)
            input_.push_back(b);
    }
    void feed(std::string_view text) { input_.insert(input_.end(), text.begin(), text.end()); }
    // Replaces the input with an external buffer without copying (benchmarks).
    void reset_input(std::span<const std::uint8_t> bytes) {
        external_ = bytes;
        use_external_ = true;
        pos_ = 0;
    }

    std::vector<std::uint8_t>& output() { return output_; }
    std::size_t pending_input() const { return size() - pos_; }
    int flushes() const { return flushes_; }

    void SET_PORT_BASE(int, int, int) override {}
    int IN_PORT_STATUS() override { return (!broken_ && pos_ < size()) ? 1 : 0; }
    std::uint8_t READ_DATA() override {
        if (broken_ || pos_ >= size()) {
            broken_ = true;
            return 0;
        }
        return use_external_ ? external_[pos_++] : input_[pos_++];
    }
    void WRITE_DATA(std::uint8_t b) override {
        if (!broken_) output_.push_back(b);
    }
    int OUT_PORT_STATUS() override { return 1; }
    void CLOSE_IO_PORT() override {}
    void flush() override { ++flushes_; }
    std::span<const std::uint8_t> peek_waiting() override {
        if (broken_ || !runs_) return {};
        const std::uint8_t* base = use_external_ ? external_.data() : input_.data();
        const std::size_t left = size() - pos_;
        return {base + pos_, run_limit_ != 0 && run_limit_ < left ? run_limit_ : left};
    }
    // Offers runs of at most n bytes (0: all that is waiting), as a stream
    // link whose reads return pieces would.
    void limit_runs(std::size_t n) { run_limit_ = n; }
    void consume(std::size_t n) override { pos_ += n < size() - pos_ ? n : size() - pos_; }
    // Off: bytes are handed over one at a time, as a register-level link does.
    void offer_runs(bool on) { runs_ = on; }
    bool broken() const override { return broken_; }
    void clear_break() override { broken_ = false; }

  private:
    std::size_t size() const { return use_external_ ? external_.size() : input_.size(); }

    std::vector<std::uint8_t> input_;
    std::span<const std::uint8_t> external_;
    bool use_external_ = false;
    std::size_t pos_ = 0;
    std::vector<std::uint8_t> output_;
    bool broken_ = false;
    bool runs_ = true;
    std::size_t run_limit_ = 0;
    int flushes_ = 0;
};

} // namespace mk
