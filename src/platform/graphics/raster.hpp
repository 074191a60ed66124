// Lines and circles as pixels of a frame buffer, clipped to it. Endpoints,
// centres and radii may lie anywhere in the int range: what falls outside
// the buffer is not drawn. A line costs at most one step per column or row
// of the buffer, however far outside its ends lie; a circle or ellipse
// costs steps in proportion to its radius, unless it lies wholly off the
// buffer or (a circle) wholly around it. Each call adds one damage
// rectangle around what it drew.
//
// Lines (Bresenham): every pixel of the longer axis gets one pixel, the
// shorter axis rounded to the nearest (a half towards the end that lies
// further along the longer axis); both endpoints are drawn, and a line is
// drawn the same whichever end comes first.
// Circles (midpoint): the pixels nearest the circle of radius r, the four
// points r away along the axes included; radius 0 is the centre alone.
// Ellipses: the midpoint ellipse through (cx +- rx, cy) and (cx, cy +- ry);
// a zero radius gives a straight segment.
#pragma once

#include <cstdint>

namespace mk {

class frame_buffer;

void raster_line(frame_buffer& frame, int x1, int y1, int x2, int y2, std::uint8_t colour);
// Negative radii draw nothing.
void raster_circle(frame_buffer& frame, int cx, int cy, int r, std::uint8_t colour);
void raster_ellipse(frame_buffer& frame, int cx, int cy, int rx, int ry, std::uint8_t colour);

} // namespace mk
