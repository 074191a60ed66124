// Where the PC screen goes in the window: the largest size that fits with
// the 4:3 shape of a PC monitor, centred, with black around it. Widths are
// whole multiples of the screen's width where the window is big enough
// (640 x 400 text shows as 640 x 480, 1280 x 960, ...; 320 x 200 as
// 320 x 240, 640 x 480, ...), so every PC pixel is equally wide; a window
// smaller than that shrinks the picture to fit. Each window pixel shows the
// screen pixel it falls on. Pure arithmetic.
#pragma once

#include "platform/screen/frame_buffer.hpp"

namespace mk {

class window_view {
  public:
    window_view() = default;
    window_view(int screen_w, int screen_h, int window_w, int window_h);

    // The picture's area in the window.
    pixel_rect area() const { return area_; }
    bool empty() const { return area_.empty(); }
    int screen_width() const { return screen_w_; }
    int screen_height() const { return screen_h_; }

    // The screen pixel a window pixel of the area shows (x, y from the area's corner).
    int screen_x(int x) const;
    int screen_y(int y) const;
    // The window pixels (absolute) that show any screen pixel of r.
    pixel_rect window_rect_of(pixel_rect r) const;
    // The screen pixel under a window position, clamped onto the screen;
    // false when the position is outside the area.
    bool screen_pixel_at(int wx, int wy, int& sx, int& sy) const;

    bool operator==(const window_view&) const = default;

  private:
    int screen_w_ = 0, screen_h_ = 0;
    pixel_rect area_{};
};

} // namespace mk
