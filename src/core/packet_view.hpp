// A request's parameter block as a service sees it: exactly the param_count
// bytes that arrived with the packet, read-only. Every read is bounded: a
// field that lies beyond what arrived is absent (nullopt), never a byte that
// an earlier packet left in the reader's buffer. Numbers are unsigned and
// big-endian, as everywhere on the link.
//
// Services read their fields by layout entry (core/request_layouts.hpp):
// field(layout::read_sector::lsn) is the LSN, or nullopt when the packet
// stopped short of it; a text field is its bytes up to its terminator.
//
// The view refers to the stream reader's packet buffer and is valid only
// while the request is being handled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/message_io.hpp"
#include "core/request_layouts.hpp"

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

    // A field by its layout entry, typed by its kind.
    std::optional<std::uint8_t> field(const byte_field& f) const { return byte(f.offset); }
    std::optional<std::uint8_t> field(const mode_field& f) const { return byte(f.offset); }
    std::optional<std::int8_t> field(const signed_field& f) const {
        const auto b = byte(f.offset);
        if (!b) return std::nullopt;
        return static_cast<std::int8_t>(*b);
    }
    std::optional<std::uint16_t> field(const word_field& f) const { return word(f.offset); }
    std::optional<std::uint32_t> field(const long_field& f) const { return long_word(f.offset); }
    // A name: the bytes from its offset up to its first CR or NUL, or to
    // the end of the parameters.
    std::span<const std::uint8_t> field(const name_field& f) const {
        return text_until(f.offset, true);
    }
    // A command line: the bytes from its offset up to its first zero byte,
    // or to the end of the parameters.
    std::span<const std::uint8_t> field(const line_field& f) const {
        return text_until(f.offset, false);
    }
    // Any number field as an unsigned value (a signed byte as its byte).
    std::optional<std::uint32_t> number(const request_field& f) const {
        switch (f.width()) {
        case 1:
            return byte(f.offset);
        case 2:
            return word(f.offset);
        case 4:
            return long_word(f.offset);
        default:
            return std::nullopt;
        }
    }
    // Any text field: its bytes up to its terminator.
    std::span<const std::uint8_t> text(const request_field& f) const {
        return text_until(f.offset, f.kind == field_kind::name);
    }

  private:
    std::span<const std::uint8_t> text_until(std::size_t at, bool stop_at_cr) const {
        const auto rest = from(at);
        std::size_t len = 0;
        while (len < rest.size() && rest[len] != line_end && !(stop_at_cr && rest[len] == name_end))
            ++len;
        return rest.first(len);
    }
    bool holds(std::size_t at, std::size_t n) const {
        return at < bytes_.size() && bytes_.size() - at >= n;
    }

    std::span<const std::uint8_t> bytes_;
};

} // namespace mk
