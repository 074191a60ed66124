// Terminal output: where each byte of the Dragon's terminal text goes (the
// graphics screen's teletype, the VT100 or GO51 emulation, or straight to the
// console), a copy of it to the capture log, and the text screen's set-up:
// emulation in force, text mode, terminal window, configured colours, and
// the saving and restoring of the whole screen around the screen saver.
//
// The emulation in force is the one the settings' stored number names
// (emulation_kind.hpp), looked up afresh for every byte or run, so the
// settings dialog's choice routes the next byte; a number that names none
// shows nothing but still captures. The colours are settings.fore_colour /
// back_colour, read afresh whenever they are applied. Each emulation is kept
// for the program's life and changing the emulation does not reset the
// parsers: a sequence half read under one continues when that emulation is
// next in force.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "config/terminal_settings.hpp"
#include "core/text_sink.hpp"
#include "display/go51_emulation.hpp"
#include "display/pass_through_emulation.hpp"
#include "display/terminal_hooks.hpp"
#include "display/text_mode_width.hpp"
#include "display/vt100_emulation.hpp"
#include "platform/screen/console.hpp"

namespace mk {

class mouse_pointer;

// What terminal output reaches besides the console, each optional (see
// terminal_hooks.hpp). width: where the text mode's columns are kept for the
// copy region; without one terminal output keeps its own.
struct terminal_parts {
    graphics_text_hook* graphics = nullptr;
    capture_log* capture = nullptr;
    copy_region_hook* copy_region = nullptr;
    mouse_pointer* mouse = nullptr;
    text_mode_width* width = nullptr;
};

class terminal_output : public text_sink {
  public:
    terminal_output(console& con, terminal_settings settings, terminal_parts parts = {});
    terminal_output(const terminal_output&) = delete;
    terminal_output& operator=(const terminal_output&) = delete;

    // One byte of terminal text from the stream reader.
    void output_text(std::uint8_t textcr) override;
    // A run of terminal text: the same as each byte in turn.
    void output_text_run(std::span<const std::uint8_t> run) override;
    // Request 22: stores the emulation's number as it came and sets up its
    // window (GO51: 80x25 with rows 1-24 as window; others: the current mode
    // re-initialised), then the configured colours and a cleared window.
    // Nothing while graphics show.
    void select_video_emulation(std::uint8_t emulation_code);
    // Sets the console colours and stores them in the configuration.
    void set_text_attr(std::int16_t fore_colour, std::int16_t back_colour);
    // Request 30: 0 = 40x25, 1 = 80x25 (GO51 window when GO51 is
    // configured), 2 = 80x50; every id ends with a cleared window in the
    // configured colours. Closes the graphics screen first.
    void set_text_mode(std::int16_t mode_id);
    // Takes the whole screen and the console state; 1 saved, 0 not (graphics
    // shown, or no memory for the copy).
    std::int16_t save_screen();
    // Puts back what save_screen took (mode, window, cells, cursor,
    // attribute) and releases the copy. Nothing without a saved copy or
    // while graphics show.
    void restore_screen();
    // Gives back what save_screen took without putting it on the screen
    // (a screen saver that could not start after all).
    void release_saved_screen();
    // Shut-down: releases the clipboard.
    void close_video_ctrl();

    // Command output from the PC's command interpreter, shown raw through the
    // console (no emulation, no capture). A lone LF becomes CR LF, as DOS
    // text-mode standard output did; while graphics show it goes to the
    // graphics teletype instead. As the Dragon's text does, it hides the
    // pointer and takes a region's highlight off first.
    void write_raw(std::span<const std::uint8_t> bytes);

    // The Dragon's graphics screen is selected (the graphics screen says).
    bool graphics_shown() const { return graphics_ != nullptr && graphics_->graphics_shown(); }
    // Columns of the text mode chosen by set_text_mode.
    std::int16_t max_x() const { return width_.columns(); }
    bool has_saved_screen() const { return !saved_screen_.empty(); }

    vt100_emulation& vt100() { return vt100_; }
    go51_emulation& go51() { return go51_; }

  private:
    // Takes the highlight of a selected region, or of a marking in
    // progress (which ends), off the screen.
    void take_highlight_off();
    // Hides the pointer and takes the highlight off.
    void before_text();
    // Around a new layout of the screen (mode, emulation window, cleared):
    // the highlight off first, a region's corners onto the new screen after.
    void before_layout();
    void after_layout();
    void show_text(std::uint8_t textcr);
    void show_raw(std::uint8_t byte);
    void apply_configured_colours();
    // Calls f with the emulation the settings name now; false, without a
    // call, for a number that names none.
    template <class F> bool with_emulation_in_force(F&& f);
    // The terminal window of an emulation, the configured colours, cleared.
    void set_up_terminal_window(std::optional<emulation_kind> kind);

    console& con_;
    terminal_settings settings_;
    pass_through_emulation none_;
    vt100_emulation vt100_;
    go51_emulation go51_;
    graphics_text_hook* graphics_;
    capture_log* capture_;
    copy_region_hook* copy_region_;
    mouse_pointer* mouse_;
    text_mode_width own_width_;
    text_mode_width& width_;
    text_info save_info_{};
    std::vector<std::uint8_t> saved_screen_;
    bool raw_after_cr_ = false;
};

} // namespace mk
