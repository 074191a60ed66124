// The Dragon's graphics requests over the graphics library.
#include "display/graphics_screen.hpp"

#include "platform/winkit/mouse_pointer.hpp"

#include <cmath>

#include "display/mode_lookup.hpp"
#include "platform/graphics/bios_teletype.hpp"
#include "platform/graphics/graphics_library.hpp"

namespace mk {

namespace {

// factor * value, or from the far edge when the factor is 0 or below,
// truncated towards zero.
int scaled(float factor, std::uint16_t value, int max) {
    // With factor 0.5, value 101 gives 50.5 and so 50. With factor -0.5 and max 199, value 100
    // gives 199 - 50 = 149, so larger values move away from the far edge.
    const float product = factor * static_cast<float>(value);
    const float v = factor > 0.0f ? product : static_cast<float>(max) + product;
    return static_cast<int>(std::trunc(v));
}

} // namespace

graphics_screen::graphics_screen(graphics_library& graphics, bios_teletype& teletype,
                                 mouse_pointer* mouse)
    : graphics_(graphics), teletype_(teletype), mouse_(mouse) {}

void graphics_screen::graphics_teletype(std::uint8_t byte) {
    teletype_.write(byte);
}

// shown_ follows the result, so an unlisted mode or a failed start counts as text.
void graphics_screen::graphics_mode_change(int mode_id) {
    const bool on = mode_change(mode_id) == 1;
    shown_ = on;
    // The mouse is optional: it may be null or not present. The pointer is hidden while graphics
    // is shown and comes back with text.
    if (mouse_ != nullptr && mouse_->mpresent()) {
        if (on)
            mouse_->hide_mouse();
        else
            mouse_->show_mouse();
    }
}

void graphics_screen::return_to_text() {
    // Does nothing when text is already shown, so the pointer is not shown a second time.
    if (shown_) graphics_mode_change(0);
}

// Returns 1 when graphics has started, and 0 for mode 0, an unlisted mode or a failed start. The
// range check comes before the table is indexed.
int graphics_screen::mode_change(int mode_id) {
    if (mode_id == 0 || !in_mode_lookup_table(mode_id)) {
        graphics_.closegraph();
        return 0;
    }
    const mode_lookup_type& entry = mode_lookup_table[static_cast<std::size_t>(mode_id)];
    int driver = entry.driver;
    int mode = entry.mode;
    graphics_.initgraph(driver, mode);
    if (graphics_.graphresult() != graphics_result::ok) return 0;
    // Set only after a successful start, since the coordinate factors are looked up with it.
    current_mode_ = static_cast<std::int16_t>(mode_id);
    teletype_.start(static_cast<std::uint8_t>(graphics_.getmaxcolor()));
    return 1;
}

int graphics_screen::evaluate_x(std::uint16_t x_in) const {
    // Tested before scaling: the library's own position is already in pixels, and scaling it again
    // would shift it.
    if (x_in == current_coordinate) return graphics_.getx();
    const int max = graphics_.getmaxx();
    const int v =
        scaled(mode_lookup_table[static_cast<std::size_t>(current_mode_)].x_factor, x_in, max);
    // A value past the edge is drawn on the edge: with max 639, 700 becomes 639.
    return v > max ? max : v;
}

int graphics_screen::evaluate_y(std::uint16_t y_in) const {
    if (y_in == current_coordinate) return graphics_.gety();
    const int max = graphics_.getmaxy();
    const int v =
        scaled(mode_lookup_table[static_cast<std::size_t>(current_mode_)].y_factor, y_in, max);
    return v > max ? max : v;
}

// Settles the colour and also makes it the library's drawing colour, so it stays in force for
// later requests that ask for the current one.
int graphics_screen::evaluate_colour(std::uint8_t in_colour) {
    const int colour = in_colour == current_colour ? graphics_.getcolor() : in_colour;
    graphics_.setcolor(colour);
    return colour;
}

// ---- the operations ----

void graphics_screen::cursor_update(std::uint16_t x, std::uint16_t y) {
    // Either coordinate can be given as the current one, which moves the position along the other
    // axis only.
    graphics_.moveto(evaluate_x(x), evaluate_y(y));
}

void graphics_screen::set_point(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
    // The pixel gets its colour directly, yet the drawing colour changes as well.
    const int c = evaluate_colour(colour);
    graphics_.putpixel(evaluate_x(x), evaluate_y(y), c);
}

void graphics_screen::draw_line(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
                                std::uint16_t y2, std::uint8_t colour) {
    // Has to come first, because the line call takes no colour and uses the one set here.
    evaluate_colour(colour);
    graphics_.line(evaluate_x(x1), evaluate_y(y1), evaluate_x(x2), evaluate_y(y2));
}

void graphics_screen::draw_circle(std::uint16_t x, std::uint16_t y, std::uint16_t radius,
                                  std::uint8_t colour) {
    evaluate_colour(colour);
    const float factor = mode_lookup_table[static_cast<std::size_t>(current_mode_)].x_factor;
    // A radius is a length, so it is scaled by the x factor alone, without the far-edge rule, the
    // upper limit or the current-coordinate value. With factor 0.5, radius 25 becomes 12.
    const int r = static_cast<int>(std::trunc(factor * static_cast<float>(radius)));
    graphics_.circle(evaluate_x(x), evaluate_y(y), r);
}

std::uint8_t graphics_screen::read_pixel(std::uint16_t x, std::uint16_t y) {
    return static_cast<std::uint8_t>(graphics_.getpixel(evaluate_x(x), evaluate_y(y)) & 0xFF);
}

void graphics_screen::colour_change(std::uint8_t colour) {
    // Called for its effect on the drawing colour; the result is not needed.
    evaluate_colour(colour);
}

void graphics_screen::clear_screen(std::uint8_t colour) {
    // The background is set before clearing so that the cleared area takes the new colour; the
    // current-colour value keeps the background as it is.
    if (colour != current_colour) graphics_.setbkcolor(colour);
    graphics_.clearviewport();
}

// ---- the wrappers: nothing while graphics is off ----

void graphics_screen::graphics_cursor_update(std::uint16_t x, std::uint16_t y) {
    // shown_ is true only after a successful mode change, so current_mode_ names a listed mode
    // whenever the operations use its factors.
    if (shown_) cursor_update(x, y);
}

void graphics_screen::graphics_set_point(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
    if (shown_) set_point(x, y, colour);
}

void graphics_screen::graphics_draw_line(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
                                         std::uint16_t y2, std::uint8_t colour) {
    if (shown_) draw_line(x1, y1, x2, y2, colour);
}

void graphics_screen::graphics_draw_circle(std::uint16_t x, std::uint16_t y, std::uint16_t radius,
                                           std::uint8_t colour) {
    if (shown_) draw_circle(x, y, radius, colour);
}

std::uint8_t graphics_screen::graphics_read_pixel(std::uint16_t x, std::uint16_t y) {
    // The 0 given while graphics is off cannot be told from a pixel of colour 0.
    return shown_ ? read_pixel(x, y) : 0;
}

void graphics_screen::graphics_colour_change(std::uint8_t colour) {
    if (shown_) colour_change(colour);
}

void graphics_screen::graphics_clear_screen(std::uint8_t colour) {
    if (shown_) clear_screen(colour);
}

} // namespace mk
