// The collaborators terminal output reaches besides the console, as small
// interfaces so that the graphics screen, the capture log, the copy region
// and the mouse can plug in. Terminal output holds each as an optional
// pointer; a missing one behaves as "not there" (no graphics teletype, no
// capture, no copy region, no mouse).
#pragma once

#include <cstdint>

namespace mk {

// The Dragon's graphics screen.
class graphics_text_hook {
  public:
    virtual ~graphics_text_hook() = default;
    // Shows one byte as teletype text over the graphics screen, as the
    // program's standard output would (an LF arrives already as CR, LF).
    virtual void graphics_teletype(std::uint8_t byte) = 0;
    // Changes the graphics mode; 0 closes the graphics screen and returns to
    // text. The graphics module clears graphics_selected when it does.
    virtual void graphics_mode_change(int mode) = 0;
};

// The capture log: receives every byte of terminal text as it came. Storing
// an LF as CR LF in the file is the capture module's business.
class capture_log {
  public:
    virtual ~capture_log() = default;
    virtual void capture_byte(std::uint8_t byte) = 0;
};

// The copy region (marked screen text) and its clipboard.
class copy_region_hook {
  public:
    virtual ~copy_region_hook() = default;
    // True while a complete copy region is highlighted.
    virtual bool copying_selected() const = 0;
    // Takes the highlight off the screen.
    virtual void clear_copy_region() = 0;
    // Gives back the clipboard's buffer, if there is one.
    virtual void release_clipboard() = 0;
};

// The mouse pointer.
class mouse_hook {
  public:
    virtual ~mouse_hook() = default;
    virtual bool mpresent() const = 0;
    virtual void hide_mouse() = 0;
    // Shows the pointer again (leaving the Dragon's graphics screen).
    virtual void show_mouse() = 0;
};

} // namespace mk
