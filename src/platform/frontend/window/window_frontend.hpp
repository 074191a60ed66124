// The desktop window front-end (SDL2, --ui=window): the PC screen painted
// by window_raster (CP437 bitmap fonts of console-data, the 16 PC colours,
// blink and cursor; graphics modes from the frame buffer) and scaled into
// the window by window_view (4:3, whole multiples of the width where it
// fits, black around it). Drawing goes straight into the window's surface
// and only the damaged part is handed to the window system, so a blinking
// cursor costs a cell, not a frame.
//  - Blink: blinking text changes every blink_text_ms, the cursor every
//    blink_cursor_ms (as a VGA did, near enough); redraw_pending() says
//    when a phase turned, and wait() wakes for it.
//  - Keys from scan codes and typed text (window_keys); Alt+Enter switches
//    full screen on and off and never reaches the Dragon.
//  - The mouse as text cells and the left and right buttons.
//  - The bell flashes the window (the desktop's call for attention).
//  - wait() sleeps in poll on the given descriptors and the X server's
//    connection (other window systems: short slices), so an idle program
//    wakes at once on input and costs next to nothing.
//  - The window going away is lost(): the program ends as on a signal, and
//    lost_reason() says how it went: closed (the window manager's close),
//    destroyed by another program, or the connection to the X server
//    broken (the server gone, the client killed); the last two are watched
//    by x11_display_watch, so Xlib does not end the program itself.
//  - Memory stays bounded whatever size the window is given: the window's
//    surface is at most the desktop's size. A window made larger (no window
//    manager keeps to the size hints) is set back to that size and nothing
//    is drawn until it is; the picture then fills it as usual.
// open() fails with one line when the fonts are missing or no desktop
// display can be opened (window_system_choice: SDL's offscreen and dummy
// drivers only where SDL_VIDEODRIVER names them).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/frontend/frontend.hpp"
#include "platform/frontend/window/window_raster.hpp"
#include "platform/frontend/window/window_view.hpp"
#include "platform/frontend/window/x11_display_watch.hpp"
#include "platform/graphics/bitmap_font.hpp"
#include "platform/host/clock_source.hpp"

struct SDL_Window;

namespace mk {

struct window_options {
    std::string title = "Mi-Korda";
    int width = 640; // the window's first size
    int height = 480;
    std::string font_dir = bitmap_font::console_fonts_dir;
    // Times blinking; nullptr: the system's clock.
    const clock_source* clock = nullptr;
};

class window_frontend final : public frontend {
  public:
    static constexpr std::uint64_t blink_text_ms = 267;
    static constexpr std::uint64_t blink_cursor_ms = 133;
    static constexpr const char* font_25_name = "default8x16.psf.gz";
    static constexpr const char* font_50_name = "default8x9.psf.gz";

    // The window, or nullptr with error set (one line).
    static std::unique_ptr<window_frontend> open(const window_options& options, std::string& error);
    ~window_frontend() override;
    window_frontend(const window_frontend&) = delete;
    window_frontend& operator=(const window_frontend&) = delete;

    void read_input(input_queue& in) override;
    void present(const display_state& display) override;
    bool redraw_pending() const override;
    void wait(std::span<const int> fds, int timeout_ms) override;
    bool has_mouse() const override { return true; }
    // SDL's clipboard: the desktop's, as UTF-8 with LF lines.
    void copy_to_desktop(std::span<const std::uint8_t> text) override;
    bool lost() const override;
    // How the window went, for the line the program ends with; empty while
    // it is there.
    std::string lost_reason() const override;
    void shutdown() override;

    // The largest window surface drawn into: the desktop's size (the union
    // of its displays), width and height each.
    void largest_surface(int& width, int& height) const;
    // The largest size each way where the displays' sizes cannot be had.
    static constexpr int fallback_largest_surface = 8192;
    // The desktop's size, as largest_surface(), once SDL's video is started.
    static void desktop_size(int& width, int& height);

    // What the window shows, 0xRRGGBB per pixel, read back from its surface.
    std::vector<std::uint32_t> snapshot(int& width, int& height) const;
    const window_view& view() const { return view_; }
    bool full_screen() const { return full_screen_; }
    void toggle_full_screen();

  private:
    enum class loss { none, closed, destroyed, connection_broken };

    window_frontend(SDL_Window* window, bitmap_font font_25, bitmap_font font_50,
                    const clock_source* clock);
    blink_phase phase_now() const;
    void handle_key(int scancode, std::uint16_t mods, input_queue& in);
    void handle_text(const char* utf8, input_queue& in);
    void handle_mouse(int x, int y, std::uint32_t buttons, int left_presses, int right_presses,
                      bool moved, input_queue& in);
    void copy_to_window(const std::vector<pixel_rect>& rects, bool everything);
    // Whether the window is larger than its surface may be; fit_w and fit_h:
    // the size to set it back to.
    bool too_large(int& fit_w, int& fit_h) const;
    // False, with the window set back to the largest size, when it is larger.
    bool surface_size_allowed();
    loss current_loss() const;
    // Keeps what the X11 watch saw, before the watch goes.
    void notice_x11_loss();
    int blink_timeout_ms(int timeout_ms) const;

    SDL_Window* window_ = nullptr;
    bitmap_font font_25_;
    bitmap_font font_50_;
    window_raster raster_;
    system_clock_source own_clock_;
    const clock_source* clock_ = nullptr;
    window_view view_{};
    int x_fd_ = -1; // the X server's connection, when SDL runs on X11
    std::unique_ptr<x11_display_watch> x11_;
    bool active_ = false;
    loss loss_ = loss::none;
    bool everything_ = true;
    // Nothing is drawn until the window's next size or exposure event (it
    // is too large, or its surface could not be had).
    bool await_window_event_ = false;
    bool full_screen_ = false;
    bool drop_text_ = false;
    blink_phase painted_phase_{};
    // The text screen's size, for the mouse's cells.
    int text_cols_ = 80;
    int text_rows_ = 25;
    std::uint8_t buttons_ = 0;
};

} // namespace mk
