// Asks the terminal what it can show, before the front-end takes it over:
// the kitty graphics query, the cell size in pixels (CSI 16 t), whether it
// keeps 24-bit colours (DECRQSS of the SGR after setting one), whether it
// has colour 255 (OSC 4) and the primary device attributes (CSI c), which
// every terminal of the VT100 family answers last. The terminal is put in raw mode for the exchange
// and given back as it was. The wait is bounded: a terminal that answers nothing costs timeout_ms
// once. Bytes typed meanwhile are lost with the answers.
#pragma once

#include "platform/frontend/terminal/graphics_choice.hpp"

namespace mk {

// The queries as written to the terminal.
extern const char* const terminal_queries;

terminal_answers query_terminal(int in_fd, int out_fd, int timeout_ms);

// The cell size in pixels that the terminal driver reports (TIOCGWINSZ),
// or zeros when it does not.
void terminal_cell_pixels(int fd, int& cell_w, int& cell_h);

} // namespace mk
