// Big-endian numbers of 1 to 4 bytes, and the table-driven field copy that the
// RBF structures share: an integer member is read and written big-endian in
// its field's size, a byte-array member is copied as it stands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace mk::rbf {

inline std::uint32_t get_be(std::span<const std::uint8_t> bytes, std::size_t offset,
                            std::size_t size) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i)
        v = (v << 8) | bytes[offset + i];
    return v;
}

inline void put_be(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t size,
                   std::uint32_t value) {
    for (std::size_t i = 0; i < size; ++i)
        bytes[offset + size - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <class T>
void load_field(T& member, std::span<const std::uint8_t> bytes, std::size_t offset,
                std::size_t size) {
    if constexpr (std::is_integral_v<T>) {
        member = static_cast<T>(get_be(bytes, offset, size));
    } else {
        static_assert(sizeof(T) == sizeof(typename T::value_type) * std::tuple_size_v<T>);
        std::memcpy(member.data(), bytes.data() + offset, std::min(size, sizeof(T)));
    }
}

template <class T>
void store_field(const T& member, std::span<std::uint8_t> bytes, std::size_t offset,
                 std::size_t size) {
    if constexpr (std::is_integral_v<T>) {
        put_be(bytes, offset, size, static_cast<std::uint32_t>(member));
    } else {
        std::memcpy(bytes.data() + offset, member.data(), std::min(size, sizeof(T)));
    }
}

} // namespace mk::rbf
