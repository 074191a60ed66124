// The collaborators terminal output reaches besides the console, as small
// interfaces so that the graphics screen, the capture log and the copy
// region can plug in. Terminal output is given each at construction, as an
// optional pointer; a missing one behaves as "not there" (no graphics
// screen, no capture, no copy region). The mouse pointer it hides is the
// window kit's mouse_pointer.
#pragma once

#include <cstdint>
#include <span>

namespace mk {

// The Dragon's graphics screen.
class graphics_text_hook {
  public:
    virtual ~graphics_text_hook() = default;
    // Shows one byte as teletype text over the graphics screen, as the
    // program's standard output would (an LF arrives already as CR, LF).
    virtual void graphics_teletype(std::uint8_t byte) = 0;
    // Changes the graphics mode; 0 closes the graphics screen and returns to
    // text.
    virtual void graphics_mode_change(int mode) = 0;
    // True while the Dragon's graphics screen is selected (a mode change
    // put it up and none has closed it): terminal text goes to the teletype
    // and the text screen's set-up waits. The graphics screen alone keeps
    // this fact.
    virtual bool graphics_shown() const = 0;
};

// The capture log: receives every byte of terminal text as it came. Storing
// an LF as CR LF in the file is the capture module's business.
class capture_log {
  public:
    virtual ~capture_log() = default;
    virtual void capture_byte(std::uint8_t byte) = 0;
    // A run of terminal text, as capture_byte of each byte in turn (a log
    // that is closed can skip it whole).
    virtual void capture_run(std::span<const std::uint8_t> run) {
        for (std::uint8_t b : run)
            capture_byte(b);
    }
};

// The copy region (marked screen text) and its clipboard.
class copy_region_hook {
  public:
    virtual ~copy_region_hook() = default;
    // True while a complete copy region is highlighted.
    virtual bool copying_selected() const = 0;
    // Takes the highlight off the screen.
    virtual void clear_copy_region() = 0;
    // True while a region is being marked (its highlight follows the
    // moving corner).
    virtual bool copying_active() const = 0;
    // Ends a marking in progress without a region: its highlight comes off
    // the screen and the region is left empty.
    virtual void abandon_marking() = 0;
    // The screen has been laid out anew (a text mode or an emulation set
    // up): the corners are kept on it, counted in its columns.
    virtual void fit_to_screen() = 0;
    // Gives back the clipboard's buffer, if there is one.
    virtual void release_clipboard() = 0;
};

} // namespace mk
