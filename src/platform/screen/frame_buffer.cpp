// The pixel screen: indexed pixels, palette, clipping and damage rectangles.
#include "platform/screen/frame_buffer.hpp"

#include <algorithm>
#include <cstring>

namespace mk {

namespace {

pixel_rect bounding(pixel_rect a, pixel_rect b) {
    const int x = std::min(a.x, b.x);
    const int y = std::min(a.y, b.y);
    return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

// Rectangles that overlap or touch are cheaper to redraw as one.
bool touching(pixel_rect a, pixel_rect b) {
    // right() and bottom() lie one past the end, so <= also joins rectangles that only share an
    // edge: columns 0-3 (right 4) and a rectangle starting at x 4 count as touching.
    return a.x <= b.right() && b.x <= a.right() && a.y <= b.bottom() && b.y <= a.bottom();
}

// A rectangle wholly outside comes back with w or h zero or negative, so callers test empty()
// afterwards. With x -3 and w 5, the columns kept are 0 and 1.
pixel_rect clip(pixel_rect r, int width, int height) {
    const int x0 = std::max(r.x, 0);
    const int y0 = std::max(r.y, 0);
    const int x1 = std::min(r.right(), width);
    const int y1 = std::min(r.bottom(), height);
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

void frame_buffer::resize(int width, int height) {
    width_ = std::clamp(width, 0, max_width);
    height_ = std::clamp(height, 0, max_height);
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
    // Old rectangles may lie outside a smaller buffer, so they are dropped before the whole new
    // area is recorded.
    damage_count_ = 0;
    damage_all();
    geometry_changed_ = true;
}

void frame_buffer::set_palette(std::span<const std::uint32_t> rgb) {
    // Colours past the 256th are ignored; after a shorter palette the old entries stay stored, but
    // rgb_of() hides them by this size.
    palette_size_ = std::min(rgb.size(), palette_.size());
    std::copy_n(rgb.begin(), palette_size_, palette_.begin());
    damage_all();
    geometry_changed_ = true;
}

void frame_buffer::set_pixel(int x, int y, std::uint8_t colour) {
    if (!inside(x, y)) return;
    pixels_[index(x, y)] = colour;
    add_damage({x, y, 1, 1});
}

void frame_buffer::fill_rect(pixel_rect r, std::uint8_t colour) {
    r = clip(r, width_, height_);
    if (r.empty()) return;
    for (int y = r.y; y < r.bottom(); ++y)
        std::memset(&pixels_[index(r.x, y)], colour, static_cast<std::size_t>(r.w));
    add_damage(r);
}

void frame_buffer::scroll_up(int rows, std::uint8_t fill_colour) {
    if (rows <= 0 || width_ == 0) return;
    // With rows equal to the height, keep is 0: nothing moves and the fill covers the whole
    // buffer.
    rows = std::min(rows, height_);
    const std::size_t keep =
        static_cast<std::size_t>(height_ - rows) * static_cast<std::size_t>(width_);
    std::memmove(pixels_.data(), pixels_.data() + static_cast<std::size_t>(rows) * width_, keep);
    std::memset(pixels_.data() + keep, fill_colour, pixels_.size() - keep);
    damage_all();
}

void frame_buffer::add_damage(pixel_rect r) {
    r = clip(r, width_, height_);
    if (r.empty()) return;
    for (std::size_t i = 0; i < damage_count_; ++i) {
        if (touching(damage_[i], r)) {
            // Merging can make this rectangle touch others: fold them in too.
            pixel_rect merged = bounding(damage_[i], r);
            // The last entry takes the freed slot, so the list is one shorter before the recursive
            // call. That bounds the recursion, leaves room for the merged rectangle and keeps the
            // stored rectangles from touching each other.
            damage_[i] = damage_[--damage_count_];
            add_damage(merged);
            return;
        }
    }
    // Reached only when r touches none of the 16 stored rectangles; one box around all 17 replaces
    // them, redrawing more but losing nothing.
    if (damage_count_ == damage_.size()) {
        pixel_rect all = r;
        for (std::size_t i = 0; i < damage_count_; ++i)
            all = bounding(all, damage_[i]);
        damage_[0] = all;
        damage_count_ = 1;
        return;
    }
    damage_[damage_count_++] = r;
}

} // namespace mk
