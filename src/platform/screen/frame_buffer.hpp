// The PC's pixel screen while a graphics mode is shown: width x height
// pixels of one colour index each (up to 720 x 480), with the mode's palette
// of up to 256 RGB colours. The graphics library draws only here; the
// Dragon's pixel reads come from here, whatever the front-end shows.
//
// Changes are recorded as damage, a short list of rectangles since the last
// clear_damage(): a front-end redraws those areas only. Near rectangles are
// merged, and when the list is full everything merges into one bounding
// rectangle, so recording a change never allocates and never loses one.
// A resize or a new palette damages the whole buffer.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace mk {

struct pixel_rect {
    int x = 0; // left column
    int y = 0; // top row
    int w = 0;
    int h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    int right() const { return x + w; } // one past the last column
    int bottom() const { return y + h; }
    bool operator==(const pixel_rect&) const = default;
};

class frame_buffer {
  public:
    static constexpr int max_width = 720;
    static constexpr int max_height = 480;
    static constexpr std::size_t max_damage_rects = 16;

    frame_buffer() = default;

    int width() const { return width_; }
    int height() const { return height_; }

    // New geometry (clamped to 0..max), every pixel colour 0, all damaged.
    void resize(int width, int height);

    // 0xRRGGBB per colour index; indices beyond the palette show black.
    void set_palette(std::span<const std::uint32_t> rgb);
    std::span<const std::uint32_t> palette() const { return {palette_.data(), palette_size_}; }
    std::uint32_t rgb_of(std::uint8_t index) const {
        return index < palette_size_ ? palette_[index] : 0;
    }

    // Pixel access; positions outside the buffer read 0 and write nothing.
    std::uint8_t pixel(int x, int y) const { return inside(x, y) ? pixels_[index(x, y)] : 0; }
    void set_pixel(int x, int y, std::uint8_t colour);
    // Fills a rectangle, clipped to the buffer.
    void fill_rect(pixel_rect r, std::uint8_t colour);
    void fill(std::uint8_t colour) { fill_rect({0, 0, width_, height_}, colour); }
    // Moves the whole picture up by rows, filling the rows freed at the bottom.
    void scroll_up(int rows, std::uint8_t fill_colour);

    // One row of pixels, width() of them; y must be inside the buffer.
    const std::uint8_t* row(int y) const { return &pixels_[index(0, y)]; }
    // Direct writing; the caller marks what it changed with add_damage().
    std::uint8_t* row_mut(int y) { return &pixels_[index(0, y)]; }

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // Damage since clear_damage(), rectangles within the buffer.
    std::span<const pixel_rect> damage() const { return {damage_.data(), damage_count_}; }
    bool damaged() const { return damage_count_ != 0; }
    // Whether the geometry or the palette changed (the whole buffer is damaged too).
    bool geometry_changed() const { return geometry_changed_; }
    void add_damage(pixel_rect r);
    void damage_all() { add_damage({0, 0, width_, height_}); }
    void clear_damage() {
        damage_count_ = 0;
        geometry_changed_ = false;
    }

  private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::array<std::uint32_t, 256> palette_{};
    std::size_t palette_size_ = 0;
    std::array<pixel_rect, max_damage_rects> damage_{};
    std::size_t damage_count_ = 0;
    bool geometry_changed_ = false;
};

} // namespace mk
