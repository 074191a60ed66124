// The picture of the draw step, its checks, and the way back to text.
#include "dragon_sim/drawing_session.hpp"

#include <chrono>
#include <string>
#include <thread>

namespace mk::sim {
namespace {

constexpr std::uint8_t blue = 1, light_green = 10, light_cyan = 11, light_red = 12,
                       light_magenta = 13, yellow = 14, white = 15;
constexpr int centre_x = 128, centre_y = 96;
// A full block first, so the text's first cell can be checked.
constexpr const char* caption = "\xDB Mi-Korda graphics, drawn by dragon-sim\r\n";

#define DRAW_TRY(expr)                                                                             \
    do {                                                                                           \
        if (auto r_ = (expr); !r_.ok()) return ::mk::sim::pass_error<done>(r_);                    \
    } while (0)

} // namespace

drawing_session::drawing_session(dragon_client& client, std::ostream& log, options o)
    : client_(client), log_(log), options_(o) {}

const std::vector<drawing_session::check>& drawing_session::checks() {
    static const std::vector<check> all = {
        {128, 0, yellow},                       // the border's bottom edge
        {0, 96, yellow},                        // its left edge
        {255, 96, yellow},                      // its right edge
        {200, 191, yellow},                     // its top edge, right of the caption
        {0, 0, light_cyan},                     // the diagonals' ends, drawn last
        {255, 191, light_cyan},                 //
        {255, 0, light_cyan},                   //
        {centre_x, centre_y + 20, light_green}, // the circles on their axes
        {centre_x + 40, centre_y, light_red},   //
        {centre_x, centre_y - 60, light_magenta},
        {centre_x - 60, centre_y, light_magenta},
        {100, 20, white}, // the row of points
        {156, 20, white},
        {1, 190, white}, // the caption's first cell, over the border's corner
        {200, 60, 0},    // background reads colour 0
    };
    return all;
}

std::uint16_t drawing_session::x_of(int x) const {
    if (options_.mode == 21) return static_cast<std::uint16_t>(x);
    return static_cast<std::uint16_t>(x * 5 / 2);
}

std::uint16_t drawing_session::y_of(int y) const {
    if (options_.mode == 21) return static_cast<std::uint16_t>(y);
    // 479 - 2.5 y, truncated towards zero, as the server scales mode 21.
    return static_cast<std::uint16_t>((2 * 479 - 5 * y) / 2);
}

std::uint16_t drawing_session::radius_of(int r) const {
    return static_cast<std::uint16_t>(options_.mode == 21 ? r : r * 5 / 2);
}

result<done> drawing_session::draw() {
    auto line = [&](int x1, int y1, int x2, int y2, std::uint8_t c) {
        return client_.graphics_line(x_of(x1), y_of(y1), x_of(x2), y_of(y2), c);
    };
    DRAW_TRY(client_.graphics_mode(options_.mode));
    DRAW_TRY(client_.graphics_clear(blue));
    DRAW_TRY(line(0, 0, 255, 0, yellow));
    DRAW_TRY(line(255, 0, 255, 191, yellow));
    DRAW_TRY(line(255, 191, 0, 191, yellow));
    DRAW_TRY(line(0, 191, 0, 0, yellow));
    DRAW_TRY(line(0, 0, 255, 191, light_cyan));
    DRAW_TRY(line(0, 191, 255, 0, light_cyan));
    const std::pair<int, std::uint8_t> circles[] = {
        {20, light_green}, {40, light_red}, {60, light_magenta}};
    for (const auto& [r, c] : circles)
        DRAW_TRY(client_.graphics_circle(x_of(centre_x), y_of(centre_y), radius_of(r), c));
    for (int x = 100; x <= 156; x += 4)
        DRAW_TRY(client_.graphics_point(x_of(x), y_of(20), white));
    return client_.send_text(caption);
}

result<done> drawing_session::verify(std::vector<std::string>& wrong) {
    for (const check& c : checks()) {
        auto px = client_.read_pixel(x_of(c.x), y_of(c.y));
        if (!px.ok()) return pass_error<done>(px);
        if (px.value != c.colour)
            wrong.push_back("pixel " + std::to_string(x_of(c.x)) + "," + std::to_string(y_of(c.y)) +
                            " read back " + std::to_string(px.value) + ", expected " +
                            std::to_string(c.colour));
    }
    return result<done>::success({});
}

result<done> drawing_session::run() {
    if (options_.mode != 20 && options_.mode != 21)
        return result<done>::failure("draw: the picture is for mode 20 or 21");
    log_ << "draw: mode " << int(options_.mode) << '\n' << std::flush;
    // Whatever stops the drawing, the PC is asked to return to text, so a
    // picture is never left on its screen without a Dragon to clear it (a
    // server holding the link, with its banner say, reads the request later).
    auto back_to_text = [&](const result<done>& why) {
        client_.graphics_mode(0);
        return why;
    };
    if (auto r = draw(); !r.ok()) return back_to_text(r);
    std::vector<std::string> wrong;
    if (auto r = verify(wrong); !r.ok()) return back_to_text(r);
    if (options_.hold_ms != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.hold_ms));
    DRAW_TRY(client_.graphics_mode(0));
    auto after = client_.read_pixel(x_of(checks().front().x), y_of(checks().front().y));
    if (!after.ok()) return pass_error<done>(after);
    if (after.value != 0)
        wrong.push_back("after mode 0 a pixel still reads " + std::to_string(after.value));
    if (!wrong.empty()) {
        std::string all = "draw: " + wrong.front();
        if (wrong.size() > 1) all += " (and " + std::to_string(wrong.size() - 1) + " more)";
        return result<done>::failure(all);
    }
    log_ << "draw: " << checks().size() << " pixels read back as drawn; back to text\n"
         << std::flush;
    return result<done>::success({});
}

} // namespace mk::sim
