// The columns of the text mode the Dragon last chose with request 30 (40 or
// 80; 80 at start). Terminal output writes it when it sets the mode; the
// copy region marks and copies within it. It is kept apart from both so
// that each is built with the other's part already there: the copy region
// before terminal output, which clears its highlight.
#pragma once

#include <cstdint>

namespace mk {

class text_mode_width {
  public:
    std::int16_t columns() const { return columns_; }
    void set_columns(std::int16_t columns) { columns_ = columns; }

  private:
    std::int16_t columns_ = 80;
};

} // namespace mk
