/*
 * Fits the screen into the window as a centred 4:3 area and maps between the two pixel grids. The
 * constructor fixes the area once; the mapping methods scale by the ratio of area to screen,
 * rounding so that both directions agree.
 */
#include "platform/frontend/window/window_view.hpp"

#include <algorithm>

namespace mk {

window_view::window_view(int screen_w, int screen_h, int window_w, int window_h)
    : screen_w_(screen_w), screen_h_(screen_h) {
    // The area stays empty, which empty() reports and the rectangle and position lookups test
    // before dividing.
    if (screen_w <= 0 || screen_h <= 0 || window_w <= 0 || window_h <= 0) return;
    const long unit_w = screen_w;
    // At least 1, since a screen one pixel wide would otherwise give a zero divisor below.
    const long unit_h = std::max(1L, unit_w * 3 / 4);
    // A 640-wide screen in a 1920 x 1080 window gets min(3, 2) = 2: an area of 1280 x 960 at (320,
    // 60).
    const long scale = std::min(window_w / unit_w, window_h / unit_h);
    long w = 0, h = 0;
    if (scale >= 1) {
        w = unit_w * scale;
        h = unit_h * scale;
    } else {
        // No whole multiple fits: a 500 x 300 window gives 400 x 300.
        w = std::min<long>(window_w, static_cast<long>(window_h) * 4 / 3);
        h = w * 3 / 4;
        if (h > window_h) h = window_h;
    }
    w = std::max(1L, w);
    h = std::max(1L, h);
    area_ = {static_cast<int>((window_w - w) / 2), static_cast<int>((window_h - h) / 2),
             static_cast<int>(w), static_cast<int>(h)};
}

// Divides by the area's width, so the view must not be empty.
int window_view::screen_x(int x) const {
    return static_cast<int>(static_cast<long>(x) * screen_w_ / area_.w);
}

int window_view::screen_y(int y) const {
    return static_cast<int>(static_cast<long>(y) * screen_h_ / area_.h);
}

pixel_rect window_view::window_rect_of(pixel_rect r) const {
    if (empty() || r.empty()) return {};
    // Window pixel x shows screen pixel floor(x * sw / aw): those in
    // [r.x, r.right()) are x in [ceil(r.x * aw / sw), ceil(r.right() * aw / sw)).
    const auto up = [](long a, long b) { return static_cast<int>((a + b - 1) / b); };
    const int x0 = up(static_cast<long>(std::max(r.x, 0)) * area_.w, screen_w_);
    const int x1 = up(static_cast<long>(std::min(r.right(), screen_w_)) * area_.w, screen_w_);
    const int y0 = up(static_cast<long>(std::max(r.y, 0)) * area_.h, screen_h_);
    const int y1 = up(static_cast<long>(std::min(r.bottom(), screen_h_)) * area_.h, screen_h_);
    return {area_.x + x0, area_.y + y0, x1 - x0, y1 - y0};
}

bool window_view::screen_pixel_at(int wx, int wy, int& sx, int& sy) const {
    if (empty()) return false;
    // sx and sy are set even when the result is false, unless the view is empty.
    const int x = std::clamp(wx - area_.x, 0, area_.w - 1);
    const int y = std::clamp(wy - area_.y, 0, area_.h - 1);
    sx = screen_x(x);
    sy = screen_y(y);
    return wx >= area_.x && wy >= area_.y && wx < area_.right() && wy < area_.bottom();
}

} // namespace mk
