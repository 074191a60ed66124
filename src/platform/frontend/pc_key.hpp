// A key as a PC BIOS delivers it: a character code, or 0 then a scan code for
// an extended key (function keys, arrows, Alt combinations...). As one
// integer (value()) a key is its character code, or its scan code x 256.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace mk {

struct pc_key {
    std::uint8_t ascii = 0; // 0: an extended key, see scan
    std::uint8_t scan = 0;
    bool extended() const { return ascii == 0; }
    int value() const { return extended() ? scan << 8 : ascii; }
    static pc_key character(std::uint8_t c) { return pc_key{c, 0}; }
    static pc_key extended_key(std::uint8_t s) { return pc_key{0, s}; }
    bool operator==(const pc_key&) const = default;
};

// Keys read by the front-end and not yet handled by the main loop.
class key_queue {
  public:
    static constexpr std::size_t capacity = 512;
    void push(pc_key k) {
        if (keys_.size() < capacity) keys_.push_back(k);
    }
    bool empty() const { return keys_.empty(); }
    std::optional<pc_key> pop() {
        if (keys_.empty()) return std::nullopt;
        pc_key k = keys_.front();
        keys_.pop_front();
        return k;
    }
    void clear() { keys_.clear(); }

  private:
    std::deque<pc_key> keys_;
};

} // namespace mk
