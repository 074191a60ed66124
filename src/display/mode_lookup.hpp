// The Dragon's graphics modes: mode id (the index) -> the graphics library's
// driver and mode, and the scaling of the Dragon's coordinates.
//
//   id      driver mode  x_factor y_factor  display mode
//   0       0      0     0.0      0.0       none: closes the graphics screen
//   1-4     1      0-3   1.0      1.0       CGA 320x200, 4 colours, palette 0-3
//   5       1      4     1.0      1.0       CGA 640x200, 2 colours
//   6-9     2      0-3   1.0      1.0       MCGA 320x200, 4 colours, palette 0-3
//   10      2      4     1.0      1.0       MCGA 640x200, 2 colours
//   11      2      5     1.0      1.0       MCGA 640x480, 2 colours
//   12, 13  3      0, 1  1.0      1.0       EGA 640x200, 640x350, 16 colours
//   14      4      0     1.0      1.0       EGA 64 KB 640x200, 16 colours
//   15      4      1     1.0      1.0       EGA 64 KB 640x350, 4 colours
//   16      5      3     1.0      1.0       monochrome EGA 640x350, 2 colours
//   17      7      0     1.0      1.0       Hercules 720x348, 2 colours
//   18-20   9      0-2   1.0      1.0       VGA 640x200, 640x350, 640x480, 16 colours
//   21      9      2     2.5      -2.5      VGA 640x480: 0-255 by 0-191, origin bottom-left
//
// A factor above 0 scales the coordinate; 0 or below counts it from the
// right (x) or bottom (y) edge: getmax + factor * coordinate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mk {

struct mode_lookup_type {
    std::int16_t driver = 0;
    std::int16_t mode = 0;
    float x_factor = 0.0f;
    float y_factor = 0.0f;
};

inline constexpr std::array<mode_lookup_type, 22> mode_lookup_table = {{
    {0, 0, 0.0f, 0.0f}, {1, 0, 1.0f, 1.0f},  {1, 1, 1.0f, 1.0f}, {1, 2, 1.0f, 1.0f},
    {1, 3, 1.0f, 1.0f}, {1, 4, 1.0f, 1.0f},  {2, 0, 1.0f, 1.0f}, {2, 1, 1.0f, 1.0f},
    {2, 2, 1.0f, 1.0f}, {2, 3, 1.0f, 1.0f},  {2, 4, 1.0f, 1.0f}, {2, 5, 1.0f, 1.0f},
    {3, 0, 1.0f, 1.0f}, {3, 1, 1.0f, 1.0f},  {4, 0, 1.0f, 1.0f}, {4, 1, 1.0f, 1.0f},
    {5, 3, 1.0f, 1.0f}, {7, 0, 1.0f, 1.0f},  {9, 0, 1.0f, 1.0f}, {9, 1, 1.0f, 1.0f},
    {9, 2, 1.0f, 1.0f}, {9, 2, 2.5f, -2.5f},
}};

// Whether a mode id (as the Dragon's signed byte) indexes the table.
constexpr bool in_mode_lookup_table(int mode_id) {
    return mode_id >= 0 && static_cast<std::size_t>(mode_id) < mode_lookup_table.size();
}

} // namespace mk
