// The table of display modes and their palettes.
#include "platform/graphics/graphics_modes.hpp"

namespace mk {

namespace {

// Holds the fixed table of display modes and answers lookups in it by driver and mode number. Each
// row is built at compile time by a helper that derives the colour count from the palette and the
// pixel aspect from the size, so a row states only independent facts. The lookups return pointers
// and spans into this constant table, which stay valid for the whole run, and graphics_library
// relies on that by keeping the pointer as its current mode.
constexpr std::uint32_t black = 0x000000;
constexpr std::uint32_t white = 0xFFFFFF;

// A palette's length becomes its mode's colour count, so it must be a power of two for pixel
// masking and at most 16 to fit the library's palette array.
constexpr std::array<std::uint32_t, 4> cga_palette_0 = {black, 0x55FF55, 0xFF5555, 0xFFFF55};
constexpr std::array<std::uint32_t, 4> cga_palette_1 = {black, 0x55FFFF, 0xFF55FF, white};
constexpr std::array<std::uint32_t, 4> cga_palette_2 = {black, 0x00AA00, 0xAA0000, 0xAA5500};
constexpr std::array<std::uint32_t, 4> cga_palette_3 = {black, 0x00AAAA, 0xAA00AA, 0xAAAAAA};
constexpr std::array<std::uint32_t, 2> two_colours = {black, white};

constexpr int aspect_of(int width, int height) {
    // Adding half the divisor rounds to the nearest: 640x200 gives (8000000 + 960) / 1920 = 4167,
    // and 640x480 gives exactly 10000.
    return (10000 * 4 * height + 3 * width / 2) / (3 * width);
}

constexpr graphics_mode_info mode(int driver, int number, int width, int height,
                                  std::span<const std::uint32_t> palette, const char* name,
                                  bool monochrome = false) {
    return {driver,
            number,
            width,
            height,
            static_cast<int>(palette.size()),
            palette,
            aspect_of(width, height),
            monochrome,
            name};
}

namespace d = graphics_driver;
constexpr std::span<const std::uint32_t> sixteen{pc_colour_rgb};

// Mode numbers are matched, not used as an index, so gaps are fine: driver 5 has only mode 3. A
// driver and mode pair must stay unique, because the first match wins.
constexpr graphics_mode_info modes[] = {
    mode(d::cga, 0, 320, 200, cga_palette_0, "CGA 320x200 palette 0"),
    mode(d::cga, 1, 320, 200, cga_palette_1, "CGA 320x200 palette 1"),
    mode(d::cga, 2, 320, 200, cga_palette_2, "CGA 320x200 palette 2"),
    mode(d::cga, 3, 320, 200, cga_palette_3, "CGA 320x200 palette 3"),
    mode(d::cga, 4, 640, 200, two_colours, "CGA 640x200"),
    mode(d::mcga, 0, 320, 200, cga_palette_0, "MCGA 320x200 palette 0"),
    mode(d::mcga, 1, 320, 200, cga_palette_1, "MCGA 320x200 palette 1"),
    mode(d::mcga, 2, 320, 200, cga_palette_2, "MCGA 320x200 palette 2"),
    mode(d::mcga, 3, 320, 200, cga_palette_3, "MCGA 320x200 palette 3"),
    mode(d::mcga, 4, 640, 200, two_colours, "MCGA 640x200"),
    mode(d::mcga, 5, 640, 480, two_colours, "MCGA 640x480"),
    mode(d::ega, 0, 640, 200, sixteen, "EGA 640x200"),
    mode(d::ega, 1, 640, 350, sixteen, "EGA 640x350"),
    mode(d::ega64, 0, 640, 200, sixteen, "EGA 64K 640x200"),
    mode(d::ega64, 1, 640, 350, cga_palette_1, "EGA 64K 640x350"),
    mode(d::ega_mono, 3, 640, 350, two_colours, "EGA mono 640x350", true),
    mode(d::hercules, 0, 720, 348, two_colours, "Hercules 720x348", true),
    mode(d::vga, 0, 640, 200, sixteen, "VGA 640x200"),
    mode(d::vga, 1, 640, 350, sixteen, "VGA 640x350"),
    mode(d::vga, 2, 640, 480, sixteen, "VGA 640x480"),
};

} // namespace

const graphics_mode_info* find_graphics_mode(int driver, int number) {
    for (const graphics_mode_info& m : modes)
        if (m.driver == driver && m.mode == number) return &m;
    return nullptr;
}

// Lets initgraph tell a wrong mode from a wrong driver after a failed lookup: driver 5 with mode 0
// is known here, driver 8 is not.
bool graphics_driver_known(int driver) {
    for (const graphics_mode_info& m : modes)
        if (m.driver == driver) return true;
    return false;
}

std::span<const graphics_mode_info> graphics_modes() {
    return modes;
}

} // namespace mk
