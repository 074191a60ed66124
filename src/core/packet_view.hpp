// A request's parameter block as a service sees it: exactly the param_count
// bytes that arrived with the packet, read-only. Every read is bounded: a
// field that lies beyond what arrived is absent (nullopt), never a byte that
// an earlier packet left in the reader's buffer. Numbers are unsigned and
// big-endian, as everywhere on the link.
//
// The view refers to the stream reader's packet buffer and is valid only
// while the request is being handled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/message_io.hpp"

namespace mk {

class packet_view {
  public:
    explicit packet_view(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The number of parameter bytes that arrived (param_count).
    std::size_t size() const { return bytes_.size(); }
    // True if the first n bytes arrived.
    bool has(std::size_t n) const { return n <= bytes_.size(); }

    // The byte at offset at.
    std::optional<std::uint8_t> byte(std::size_t at) const {
        if (!holds(at, 1)) return std::nullopt;
        return bytes_[at];
    }
    // The 16-bit number in the two bytes from offset at.
    std::optional<std::uint16_t> word(std::size_t at) const {
        if (!holds(at, 2)) return std::nullopt;
        return message_io::fetch_word(bytes_.data() + at);
    }
    // The 32-bit number in the four bytes from offset at.
    std::optional<std::uint32_t> long_word(std::size_t at) const {
        if (!holds(at, 4)) return std::nullopt;
        return message_io::fetch_long(bytes_.data() + at);
    }
    // The bytes from offset at to the end; empty when at is at or past it.
    std::span<const std::uint8_t> from(std::size_t at = 0) const {
        return at < bytes_.size() ? bytes_.subspan(at) : std::span<const std::uint8_t>{};
    }

  private:
    bool holds(std::size_t at, std::size_t n) const {
        return at < bytes_.size() && bytes_.size() - at >= n;
    }

    std::span<const std::uint8_t> bytes_;
};

} // namespace mk
