// The `draw` step: switches the PC to graphics mode 21 (the Dragon's 256 by
// 192 coordinates, origin bottom-left) or mode 20 (640 by 480 pixels, origin
// top-left), draws a picture — a border, two diagonals, three circles, a row
// of points and a line of teletype text — reads pixels back and checks
// them, holds the picture for a while, and returns to text with mode 0.
//
// The picture is laid out once in mode 21's coordinates; for mode 20 each
// coordinate and radius is scaled as the server scales mode 21's (2.5, y
// from the bottom edge), so both modes put the same pixels on the screen.
// The checks are points on the picture's straight lines and the circles'
// axis points, where the server's drawing is exact, plus one spot of
// background, and after mode 0 a read-back of 0 (graphics is off).
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "dragon_sim/dragon_client.hpp"
#include "dragon_sim/sim_result.hpp"

namespace mk::sim {

class drawing_session {
  public:
    struct options {
        std::uint8_t mode = 21; // 20 or 21
        std::uint32_t hold_ms = 0;
    };

    drawing_session(dragon_client& client, std::ostream& log, options o);

    // Draws, checks and returns to text. A pixel that reads back wrong is a
    // failure naming it; the server is put back into text mode first, and
    // so it is when a request fails or gets no reply in time.
    result<done> run();

    // What a check expects: the colour read at a point of the picture.
    struct check {
        int x, y; // mode 21 coordinates
        std::uint8_t colour;
    };
    static const std::vector<check>& checks();

  private:
    result<done> draw();
    result<done> verify(std::vector<std::string>& wrong);
    std::uint16_t x_of(int x) const;
    std::uint16_t y_of(int y) const;
    std::uint16_t radius_of(int r) const;

    dragon_client& client_;
    std::ostream& log_;
    options options_;
};

} // namespace mk::sim
