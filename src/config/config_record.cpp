// Encoding and decoding of the configuration file image, driven by the one
// layout table in the header.
#include "config/config_record.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace mk {
namespace {

using field = config_record::field;

// The table covers the record without gaps or overlaps.
constexpr bool layout_is_contiguous() {
    std::size_t next = 0;
    for (const auto& f : config_record::layout) {
        // next is where the previous field ended, so a larger offset means a gap and a smaller one
        // an overlap: base_addr at 60 with size 2 requires hard_drives at 62.
        if (f.offset != next) return false;
        next += f.size;
    }
    // The last field must end exactly at the image size: reserved_4 gives 573 + 60 = 633.
    return next == config_record::size;
}
static_assert(layout_is_contiguous());

// Calls f with a reference to the member that `which` names.
template <class Config, class F> constexpr void with_member(Config& c, field which, F&& f) {
    switch (which) {
    case field::emulation:
        f(c.emulation);
        break;
    case field::reserved_1:
        f(c.reserved_1);
        break;
    case field::reserved_2:
        f(c.reserved_2);
        break;
    case field::reserved_3:
        f(c.reserved_3);
        break;
    case field::base_addr:
        f(c.base_addr);
        break;
    case field::hard_drives:
        f(c.hard_drives);
        break;
    case field::sector_size:
        f(c.sector_size);
        break;
    case field::keymap:
        // The bare array is passed, not its struct, so sizeof gives 3 * 25 * 4 = 300, the slot's
        // size.
        f(c.keymap.keys);
        break;
    case field::user_dir:
        f(c.user_dir);
        break;
    case field::fore_colour:
        f(c.fore_colour);
        break;
    case field::back_colour:
        f(c.back_colour);
        break;
    case field::screen_saver:
        f(c.screen_saver);
        break;
    case field::irq:
        f(c.irq);
        break;
    case field::dma:
        f(c.dma);
        break;
    case field::reserved_4:
        f(c.reserved_4);
        break;
    }
}

// Every array member is exactly as long as its slot in the table.
constexpr bool sizes_match() {
    config_info_type c{};
    bool ok = true;
    for (const auto& f : config_record::layout)
        with_member(c, f.which, [&](auto& member) { ok = ok && sizeof(member) == f.size; });
    return ok;
}
// Integers are checked here as well. put and get rely on it: a slot wider than its integer would
// shift by more bits than the type has.
static_assert(sizes_match());

// Shifting writes integers low byte first whatever the host's byte order: base_addr 0x310 becomes
// 0x10, 0x03.
template <class T> void put(const T& value, std::uint8_t* out, std::size_t size) {
    if constexpr (std::is_integral_v<T>) {
        const auto u = static_cast<std::make_unsigned_t<T>>(value);
        for (std::size_t i = 0; i < size; ++i)
            out[i] = static_cast<std::uint8_t>(u >> (8 * i));
    } else {
        // Byte arrays (keymap, user_dir, reserved blocks), laid out as in memory.
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(out, &value, std::min(size, sizeof(T)));
    }
}

// The inverse of put: bytes 0x10, 0x03 give 0 | 0x10, then 0x10 | 0x300 = 0x310.
template <class T> void get(T& value, const std::uint8_t* in, std::size_t size) {
    if constexpr (std::is_integral_v<T>) {
        std::make_unsigned_t<T> u = 0;
        for (std::size_t i = 0; i < size; ++i)
            u = static_cast<decltype(u)>(u | (static_cast<decltype(u)>(in[i]) << (8 * i)));
        // The bits were gathered unsigned, so this cast restores the sign: 0xFF, 0xFF gives 0xFFFF
        // and then -1 in a 16-bit field.
        value = static_cast<T>(u);
    } else {
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(&value, in, std::min(size, sizeof(T)));
    }
}

} // namespace

// Walking the table rather than copying the struct keeps the compiler's padding and member order
// out of the image. The fields adjoin, so every byte is written.
std::array<std::uint8_t, config_record::size>
config_record::encode(const config_info_type& config) {
    std::array<std::uint8_t, size> bytes{};
    for (const auto& f : layout)
        with_member(config, f.which,
                    [&](const auto& member) { put(member, bytes.data() + f.offset, f.size); });
    return bytes;
}

// Values are not checked here; an emulation number outside the known three comes through as
// stored.
config_info_type config_record::decode(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, size> image{};
    // Copying into a full-size zeroed image lets the loop read every field without checking
    // lengths. With 61 input bytes, base_addr gets its low byte from the input and a high byte of
    // zero.
    std::copy_n(bytes.begin(), std::min(bytes.size(), size), image.begin());
    config_info_type config;
    for (const auto& f : layout)
        with_member(config, f.which,
                    [&](auto& member) { get(member, image.data() + f.offset, f.size); });
    return config;
}

} // namespace mk
