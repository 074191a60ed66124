// The PC's sixteen text colours as a VGA showed them, and how a front-end
// shows the mouse pointer's cell: in its attribute with foreground and
// background swapped (the blink bit and the foreground's brightness kept).
#pragma once

#include <array>
#include <cstdint>

namespace mk {

// 0xRRGGBB of PC colours 0 (black) to 15 (white).
constexpr std::array<std::uint32_t, 16> pc_palette_rgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr std::uint8_t pointer_attribute(std::uint8_t a) {
    return static_cast<std::uint8_t>((a & 0x80) | ((a & 0x07) << 4) | ((a >> 4) & 0x07) |
                                     (a & 0x08));
}

} // namespace mk
