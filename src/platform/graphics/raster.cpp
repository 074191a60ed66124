// Clipped line, circle and ellipse rasterising into a frame buffer.
#include "platform/graphics/raster.hpp"

#include <algorithm>
#include <cstdlib>

#include "platform/screen/frame_buffer.hpp"

namespace mk {

namespace {

// Writes pixels straight into the buffer and remembers the box around them,
// so a shape costs one damage rectangle rather than one per pixel.
class pixel_plotter {
  public:
    pixel_plotter(frame_buffer& frame, std::uint8_t colour) : frame_(frame), colour_(colour) {}
    pixel_plotter(const pixel_plotter&) = delete;
    pixel_plotter& operator=(const pixel_plotter&) = delete;
    ~pixel_plotter() {
        if (min_x_ <= max_x_)
            frame_.add_damage({min_x_, min_y_, max_x_ - min_x_ + 1, max_y_ - min_y_ + 1});
    }

    void plot(long long x, long long y) {
        if (x < 0 || y < 0 || x >= frame_.width() || y >= frame_.height()) return;
        const int xi = static_cast<int>(x);
        const int yi = static_cast<int>(y);
        frame_.row_mut(yi)[xi] = colour_;
        min_x_ = std::min(min_x_, xi);
        max_x_ = std::max(max_x_, xi);
        min_y_ = std::min(min_y_, yi);
        max_y_ = std::max(max_y_, yi);
    }

  private:
    frame_buffer& frame_;
    std::uint8_t colour_;
    int min_x_ = frame_buffer::max_width;
    int max_x_ = -1;
    int min_y_ = frame_buffer::max_height;
    int max_y_ = -1;
};

// A line along its longer axis a (from a1 to a2, a1 <= a2) with the shorter
// axis b starting at b1 and moving db in total. Only the steps whose a lies
// in [0, a_limit) are walked. put(a, b) receives each pixel.
template <typename Put>
void walk_line(long long a1, long long b1, long long a2, long long db, long long a_limit, Put put) {
    const long long da = a2 - a1;
    const long long step_b = db < 0 ? -1 : 1;
    const long long adb = std::llabs(db);
    const long long first = std::max(0LL, -a1);
    const long long last = std::min(da, a_limit - 1 - a1);
    if (first > last) return;
    if (da == 0) {
        put(a1, b1);
        return;
    }
    // The pixel at step k lies floor((2 k |db| + da) / (2 da)) along b.
    const long long den = 2 * da;
    const long long num = 2 * first * adb + da;
    long long q = num / den;
    long long r = num % den;
    for (long long k = first; k <= last; ++k) {
        put(a1 + k, b1 + step_b * q);
        r += 2 * adb;
        if (r >= den) {
            r -= den;
            ++q;
        }
    }
}

} // namespace

void raster_line(frame_buffer& frame, int x1, int y1, int x2, int y2, std::uint8_t colour) {
    if (frame.width() == 0 || frame.height() == 0) return;
    pixel_plotter out(frame, colour);
    long long ax = x1, ay = y1, bx = x2, by = y2;
    if (std::llabs(bx - ax) >= std::llabs(by - ay)) {
        if (ax > bx) {
            std::swap(ax, bx);
            std::swap(ay, by);
        }
        walk_line(ax, ay, bx, by - ay, frame.width(),
                  [&](long long x, long long y) { out.plot(x, y); });
    } else {
        if (ay > by) {
            std::swap(ax, bx);
            std::swap(ay, by);
        }
        walk_line(ay, ax, by, bx - ax, frame.height(),
                  [&](long long y, long long x) { out.plot(x, y); });
    }
}

namespace {

// Whether no pixel of the box [cx - rx, cx + rx] x [cy - ry, cy + ry] lies
// in the buffer.
bool box_outside(const frame_buffer& frame, long long cx, long long cy, long long rx,
                 long long ry) {
    return cx + rx < 0 || cy + ry < 0 || cx - rx >= frame.width() || cy - ry >= frame.height();
}

// Whether the whole buffer lies well inside the circle, so no pixel of its
// outline can be on it.
bool buffer_inside_circle(const frame_buffer& frame, long long cx, long long cy, long long r) {
    if (r < 2) return false;
    const long long far_x = std::max(std::llabs(cx), std::llabs(frame.width() - 1 - cx));
    const long long far_y = std::max(std::llabs(cy), std::llabs(frame.height() - 1 - cy));
    return far_x * far_x + far_y * far_y < (r - 1) * (r - 1);
}

} // namespace

void raster_circle(frame_buffer& frame, int cx, int cy, int r, std::uint8_t colour) {
    if (r < 0 || frame.width() == 0 || frame.height() == 0) return;
    if (box_outside(frame, cx, cy, r, r) || buffer_inside_circle(frame, cx, cy, r)) return;
    pixel_plotter out(frame, colour);
    const long long x0 = cx, y0 = cy;
    long long x = r, y = 0, err = 1 - static_cast<long long>(r);
    while (x >= y) {
        out.plot(x0 + x, y0 + y);
        out.plot(x0 - x, y0 + y);
        out.plot(x0 + x, y0 - y);
        out.plot(x0 - x, y0 - y);
        out.plot(x0 + y, y0 + x);
        out.plot(x0 - y, y0 + x);
        out.plot(x0 + y, y0 - x);
        out.plot(x0 - y, y0 - x);
        ++y;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
}

void raster_ellipse(frame_buffer& frame, int cx, int cy, int rx, int ry, std::uint8_t colour) {
    if (rx < 0 || ry < 0 || frame.width() == 0 || frame.height() == 0) return;
    if (rx == ry) {
        raster_circle(frame, cx, cy, rx, colour);
        return;
    }
    const long long x0 = cx, y0 = cy;
    if (box_outside(frame, x0, y0, rx, ry)) return;
    if (rx == 0 || ry == 0) {
        raster_line(frame, static_cast<int>(std::max<long long>(x0 - rx, -1)),
                    static_cast<int>(std::max<long long>(y0 - ry, -1)),
                    static_cast<int>(std::min<long long>(x0 + rx, frame.width())),
                    static_cast<int>(std::min<long long>(y0 + ry, frame.height())), colour);
        return;
    }
    pixel_plotter out(frame, colour);
    auto plot4 = [&](long long x, long long y) {
        out.plot(x0 + x, y0 + y);
        out.plot(x0 - x, y0 + y);
        out.plot(x0 + x, y0 - y);
        out.plot(x0 - x, y0 - y);
    };
    // The decision values are kept four times larger so they stay whole;
    // radii up to the int range need more than 64 bits for them.
    using wide = __int128;
    const wide rx2 = static_cast<wide>(rx) * rx;
    const wide ry2 = static_cast<wide>(ry) * ry;
    long long x = 0, y = ry;
    wide px = 0;
    wide py = 2 * rx2 * y;
    wide p = 4 * ry2 - 4 * rx2 * ry + rx2;
    plot4(x, y);
    while (px < py) { // where the slope is below one: a step in x each time
        ++x;
        px += 2 * ry2;
        if (p < 0) {
            p += 4 * (ry2 + px);
        } else {
            --y;
            py -= 2 * rx2;
            p += 4 * (ry2 + px - py);
        }
        plot4(x, y);
    }
    p = ry2 * (2 * x + 1) * (2 * x + 1) + 4 * rx2 * (y - 1) * (y - 1) - 4 * rx2 * ry2;
    while (y > 0) { // then a step in y each time
        --y;
        py -= 2 * rx2;
        if (p > 0) {
            p += 4 * (rx2 - py);
        } else {
            ++x;
            px += 2 * ry2;
            p += 4 * (rx2 - py + px);
        }
        plot4(x, y);
    }
}

} // namespace mk
