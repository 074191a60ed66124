// The framed boxes of the start-up screen: a double-line border in white on
// blue, a title centred in the top border in red on light grey, and lines of
// text centred in the box. The box covers the screen while it lives; the
// cells under it and the console's window, attribute and cursor come back
// when it goes. A box that does not fit the text mode draws nothing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/screen/console.hpp"

namespace mk {

class startup_box {
  public:
    // Screen cells, 1-based, border included, and the colours of the text.
    struct style {
        int left, top, right, bottom;
        int text_fore, text_back;
    };
    // lines: window row (1-based, inside the border) and its text.
    startup_box(console& con, const style& box, const std::string& title,
                const std::vector<std::pair<int, std::string>>& lines);
    ~startup_box();
    startup_box(const startup_box&) = delete;
    startup_box& operator=(const startup_box&) = delete;

  private:
    console& con_;
    style style_;
    text_info saved_info_;
    std::vector<std::uint8_t> under_{};
    bool shown_ = false;
};

} // namespace mk
