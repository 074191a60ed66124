// Builds a request's parameters from its layout (core/request_layouts.hpp):
// each field set by its layout entry, numbers big-endian in the field's
// width, texts at their offset with their terminator. What dragon-sim sends
// and what the protocol tests feed the server are built the same way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/protocol_bytes.hpp"
#include "core/request_layouts.hpp"

namespace mk {

class request_params {
  public:
    // Number field f holds value's low width() bytes, most significant
    // first; the parameters grow to reach its end.
    constexpr void set(const request_field& f, std::uint32_t value) {
        const std::size_t width = f.width();
        for (std::size_t i = 0; i < width; ++i)
            bytes_[f.offset + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
        grow_to(f.offset + width);
    }
    // Text field f holds text, then its terminator (CR for a name, a zero
    // byte for a command line) unless terminated is false; the parameters end
    // there. False, with nothing changed, when it does not fit in a packet.
    constexpr bool set_text(const request_field& f, std::string_view text, bool terminated = true) {
        const std::size_t end = f.offset + text.size() + (terminated ? 1 : 0);
        if (end > protocol::max_params) return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            bytes_[f.offset + i] = static_cast<std::uint8_t>(text[i]);
        if (terminated) bytes_[end - 1] = f.kind == field_kind::line ? line_end : name_end;
        size_ = end;
        return true;
    }
    // The longest text field f can hold with its terminator.
    static constexpr std::size_t text_room(const request_field& f) {
        return protocol::max_params - f.offset - 1;
    }

    constexpr std::size_t size() const { return size_; }
    constexpr std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }

  private:
    constexpr void grow_to(std::size_t end) {
        if (end > size_) size_ = end;
    }

    std::array<std::uint8_t, protocol::max_params> bytes_{};
    std::size_t size_ = 0;
};

} // namespace mk
