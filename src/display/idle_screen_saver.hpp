// The screen saver: after save_interval seconds without a link byte or a
// key, the display switches to the graphics library's detected mode (VGA
// 640x480) and the text of "s_save.txt" in user_dir scrolls leftwards
// across the middle of the screen, one character a step, in the stroked
// triplex font three times its size; the colour changes at every blank.
// The first activity ends it and the text screen comes back exactly as it
// was (terminal output's save_screen / restore_screen). It draws in the
// frame buffer, so every front-end shows it.
//
// screen_saver(event_pending), from the main loop's periodic duties (only
// while the configuration's switch is on), with now the clock's seconds
// since this object was made. The idle time counts from then: time_to_save
// starts at 600, so a saver switched on before any key or link byte has
// come still waits its ten minutes from start-up.
//   1 (activity): a showing saver closes; time_to_save = now + 600, whole
//     seconds.
//   0 (idle pass): a showing saver takes its next step if one is due;
//     otherwise, if time_to_save < now, the saver tries to open. One that
//     cannot (the Dragon's graphics screen shown, no "s_save.txt", no
//     graphics) changes nothing and is tried again at the next idle pass;
//     each try gives back what it took, so memory does not grow.
//
// A step every step_ms: the next byte of the file, read as text (CR bytes
// skipped, 0x1A ends it); at the end, or on 0xFF, the file is rewound and
// that step draws nothing. A byte below 0x20 or from 0x80 to 0xFE is a
// blank. At a blank c_colour goes up by one and becomes the drawing colour,
// 15 wrapping to 1 afterwards, so the colours run 2, 3, ..., 15, 2, ... and
// c_colour carries over from one showing to the next; letters before the
// first blank of a showing are in the mode's highest colour. The strip
// moves left by the character's width (one image copy), its right end is
// cleared to the background and the character drawn there.
//
// The wait between steps is not a sleep: update_saver does nothing until
// the step is due and tells the idle waiter when that is, so the main loop
// keeps reading the link and the keys meanwhile and an idle program wakes
// ten times a second only while the saver shows.
//
// The triplex font is read from Debian's hershey-fonts-data when the saver
// first opens (again at each opening until it has been read). Without it
// the library keeps its default font, and the saver writes in the CP437
// 8x8 font three times its size instead.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/stroked_font.hpp"
#include "platform/host/host_stream.hpp"

namespace mk {

class clock_source;
class graphics_library;
class idle_waiter;
class terminal_output;

class idle_screen_saver {
  public:
    static constexpr std::int16_t save_interval = 600; // seconds
    static constexpr std::uint64_t step_ms = 100;
    static constexpr const char* saver_file_name = "s_save.txt";

    // Where the saver's files are: the host path of user_dir's "s_save.txt"
    // (asked afresh at every opening, nullopt when user_dir names no drive)
    // and the stroked font's file.
    struct files {
        std::function<std::optional<std::string>()> saver_text;
        std::string triplex_font = stroked_font::triplex_path;
    };

    idle_screen_saver(terminal_output& terminal, graphics_library& graphics,
                      const clock_source& clock, idle_waiter& idle, files paths);
    idle_screen_saver(const idle_screen_saver&) = delete;
    idle_screen_saver& operator=(const idle_screen_saver&) = delete;

    void screen_saver(int event_pending);
    // 1 started, 0 not (and nothing changed).
    std::int16_t open_saver();
    // One step, once it is due.
    void update_saver();
    void close_saver();

    bool saver_active() const { return saver_active_ != 0; }
    std::int32_t time_to_save() const { return time_to_save_; }
    std::int16_t c_colour() const { return c_colour_; }
    // The strip the text scrolls in: its top row and height in pixels.
    std::int16_t top_y() const { return top_y_; }
    std::int16_t height() const { return height_; }

  private:
    double now_seconds() const;
    // The next byte as a text stream gives it; nullopt at the end.
    std::optional<std::uint8_t> next_text_byte();
    void register_font();

    terminal_output& terminal_;
    graphics_library& graphics_;
    const clock_source& clock_;
    idle_waiter& idle_;
    files files_;
    std::uint64_t start_ms_ = 0;

    std::int32_t time_to_save_ = save_interval;
    std::int16_t saver_active_ = 0;
    host_stream save_file_;
    std::vector<std::uint8_t> save_bfr_;
    std::int16_t screen_width_ = 0;
    std::int16_t screen_height_ = 0;
    std::int16_t height_ = 0;
    std::int16_t top_y_ = 0;
    std::int16_t c_colour_ = 1;
    std::uint64_t next_step_ms_ = 0;
    std::optional<stroked_font> triplex_;
};

} // namespace mk
