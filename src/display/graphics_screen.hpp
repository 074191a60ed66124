// The Dragon's graphics screen: the mode changes, the drawing requests'
// operations over the graphics library, the scaling of the Dragon's
// coordinates, and the teletype text that arrives while graphics is on.
//
// Coordinates arrive as unsigned 16-bit numbers, 0xFFFF standing for the
// current position's coordinate; colours as bytes, 0xFF standing for the
// drawing colour. evaluate_x / evaluate_y scale by the mode's factor
// (mode_lookup.hpp), truncating towards zero, clamp to getmaxx / getmaxy
// and have no lower bound: a negative result goes to the library, which
// clips it. Scaled values are kept whole in 32 bits, never wrapped to 16
// (mode 21's y reaches -163358 for 65535), so a line keeps its true slope
// and a point far off the screen stays off it. evaluate_colour sets the
// drawing colour, so every drawing request leaves its colour current.
//
// The wrappers (graphics_*) do nothing while graphics is off (shown()),
// graphics_read_pixel then answers 0; only
// graphics_mode_change runs either way. None of the drawing requests moves
// the current position except cursor_update and clear_screen (to 0, 0).
//
// mode_change: 0 closes graphics; 1 to 21 go to the library's initgraph
// (which has every mode of the table, so they succeed); after success the
// library's defaults hold (screen clear, position 0, 0, drawing colour the
// mode's highest, background 0) and the teletype starts at the top-left.
// An id outside the table (22 to 127, and -128 to -1 from the bytes 128 to
// 255) is refused like a mode the library cannot set: nothing is looked up,
// graphics is closed, the text screen shows, and current_mode keeps its
// value. graphics_mode_change shows the mouse pointer when graphics ends
// up off and hides it when on, if a mouse is present.
//
// return_to_text is for a Dragon that has gone while its graphics were shown
// (it cannot send mode 0 any more): graphics off as after mode 0, and the
// text screen as it was before the mode switch, since text that came during
// graphics went over the graphics screen and the text screen kept its cells.
//
// Teletype: text bytes while graphics is on go to the BIOS-style teletype
// (platform/graphics/bios_teletype.hpp) in the mode's highest colour, as
// standard output showed over a PC's graphics screen; terminal output has
// already turned each LF into CR LF.
#pragma once

#include <cstdint>

#include "display/terminal_hooks.hpp"

namespace mk {

class mouse_pointer;

class bios_teletype;
class graphics_library;

class graphics_screen final : public graphics_text_hook {
  public:
    static constexpr std::uint16_t current_coordinate = 0xFFFF;
    static constexpr std::uint8_t current_colour = 0xFF;

    // mouse: the pointer shown and hidden with the mode changes; none in
    // rigs without a mouse.
    graphics_screen(graphics_library& graphics, bios_teletype& teletype,
                    mouse_pointer* mouse = nullptr);
    graphics_screen(const graphics_screen&) = delete;
    graphics_screen& operator=(const graphics_screen&) = delete;

    // graphics_text_hook
    void graphics_teletype(std::uint8_t byte) override;
    void graphics_mode_change(int mode_id) override;
    bool graphics_shown() const override { return shown_; }

    // True while the Dragon's graphics screen is shown. This is the
    // Dragon's choice, not what the display presents: the screen saver puts
    // its own picture up through the same library while the Dragon is in text.
    bool shown() const { return shown_; }
    // Graphics off, as after mode 0, if shown; the text screen shows again.
    void return_to_text();

    // The requests' wrappers.
    void graphics_cursor_update(std::uint16_t x, std::uint16_t y);
    void graphics_set_point(std::uint16_t x, std::uint16_t y, std::uint8_t colour);
    void graphics_draw_line(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                            std::uint8_t colour);
    void graphics_draw_circle(std::uint16_t x, std::uint16_t y, std::uint16_t radius,
                              std::uint8_t colour);
    std::uint8_t graphics_read_pixel(std::uint16_t x, std::uint16_t y);
    void graphics_colour_change(std::uint8_t colour);
    void graphics_clear_screen(std::uint8_t colour);

    // 1 if the graphics mode is on afterwards, 0 otherwise.
    int mode_change(int mode_id);
    int evaluate_x(std::uint16_t x_in) const;
    int evaluate_y(std::uint16_t y_in) const;
    int evaluate_colour(std::uint8_t in_colour);
    std::int16_t current_mode() const { return current_mode_; }

  private:
    void cursor_update(std::uint16_t x, std::uint16_t y);
    void set_point(std::uint16_t x, std::uint16_t y, std::uint8_t colour);
    void draw_line(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                   std::uint8_t colour);
    void draw_circle(std::uint16_t x, std::uint16_t y, std::uint16_t radius, std::uint8_t colour);
    std::uint8_t read_pixel(std::uint16_t x, std::uint16_t y);
    void colour_change(std::uint8_t colour);
    void clear_screen(std::uint8_t colour);

    graphics_library& graphics_;
    bios_teletype& teletype_;
    mouse_pointer* mouse_;
    bool shown_ = false;
    std::int16_t current_mode_ = 0;
};

} // namespace mk
