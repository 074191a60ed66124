// The display modes the graphics library offers, by the BGI driver and mode
// numbers a PC program passed to initgraph, with each mode's size, colour
// count, palette and pixel aspect.
//
//   driver        mode  size      colours  palette
//   1 CGA         0-3   320x200   4        CGA palette 0-3 (below)
//   1 CGA         4     640x200   2        black, white
//   2 MCGA        0-3   320x200   4        CGA palette 0-3
//   2 MCGA        4     640x200   2        black, white
//   2 MCGA        5     640x480   2        black, white
//   3 EGA         0     640x200   16       the 16 PC colours
//   3 EGA         1     640x350   16       the 16 PC colours
//   4 EGA 64 KB   0     640x200   16       the 16 PC colours
//   4 EGA 64 KB   1     640x350   4        black, light cyan, light magenta, white
//   5 EGA mono    3     640x350   2        black, white (monochrome)
//   7 Hercules    0     720x348   2        black, white (monochrome)
//   9 VGA         0     640x200   16       the 16 PC colours
//   9 VGA         1     640x350   16       the 16 PC colours
//   9 VGA         2     640x480   16       the 16 PC colours
// Driver 0 asks for detection, which picks the best: VGA mode 2.
//
// The CGA palettes, colour 0 being the background (black until setbkcolor):
//   palette 0: light green, light red, yellow        (high intensity)
//   palette 1: light cyan, light magenta, white      (high intensity)
//   palette 2: green, red, brown                     (low intensity)
//   palette 3: cyan, magenta, light grey             (low intensity)
// as a PC's CGA showed them in 320x200 (the BGI's CGAC0 to CGAC3). The
// 4-colour EGA 64 KB mode is given the colours of CGA palette 1.
//
// Pixel aspect: a circle of radius r is drawn r pixels wide and
// r * aspect_x / 10000 pixels high, so it is round on a 4:3 display
// (aspect_x = 10000 * 4 * height / (3 * width), as the BGI's getaspectratio).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace mk {

namespace graphics_driver {
inline constexpr int detect = 0;
inline constexpr int cga = 1;
inline constexpr int mcga = 2;
inline constexpr int ega = 3;
inline constexpr int ega64 = 4;
inline constexpr int ega_mono = 5;
inline constexpr int hercules = 7;
inline constexpr int vga = 9;
} // namespace graphics_driver

// The mode driver 0 (detect) picks.
inline constexpr int detected_driver = graphics_driver::vga;
inline constexpr int detected_mode = 2;

// The PC's sixteen colours as 0xRRGGBB, 0 black to 15 white.
inline constexpr std::array<std::uint32_t, 16> pc_colour_rgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

struct graphics_mode_info {
    int driver = 0;
    int mode = 0;
    int width = 0;
    int height = 0;
    int colours = 0; // 2, 4 or 16: a pixel keeps colour & (colours - 1)
    std::span<const std::uint32_t> palette;
    int aspect_x = 10000;    // y radius of a circle = r * aspect_x / 10000
    bool monochrome = false; // a monochrome display: setbkcolor changes nothing shown
    const char* name = "";

    int max_x() const { return width - 1; }
    int max_y() const { return height - 1; }
    int max_colour() const { return colours - 1; }
};

// The mode for a driver and mode number; nullptr when the library has none.
// Driver 0 is not looked up here: the caller resolves detection first.
const graphics_mode_info* find_graphics_mode(int driver, int mode);
// Whether any mode has this driver number.
bool graphics_driver_known(int driver);
// Every mode, in the order of the table above.
std::span<const graphics_mode_info> graphics_modes();

} // namespace mk
