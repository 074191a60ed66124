// The SDL2 window: set-up, painting into the window surface, events, the wait.
#include "platform/frontend/window/window_frontend.hpp"

#include "platform/frontend/desktop_text.hpp"
#include "platform/frontend/window/window_keys.hpp"
#include "platform/frontend/window/window_system_choice.hpp"
#include "platform/process_env.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

namespace mk {

namespace {

// SDL's own handlers would turn SIGINT and SIGTERM into a quit event; the
// program watches its signals itself.
void quiet_sdl_hints() {
    // Hints are read when the video subsystem starts, so this has to run before init_video().
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_PING, "0");
    // The window surface as the window system's own image (X shared memory),
    // not a GL texture: only damaged rectangles are sent, no GL threads run.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// Starts SDL's video on a desktop's window system (see window_system_choice).
bool init_video(std::string& error) {
    const window_system_choice choice = choose_window_system(environment_value);
    // The choice can be left to SDL, in which case one attempt is made and SDL's own error text is
    // reported.
    if (choice.sdl_chooses) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    // Drivers are tried in the order given, and the first that starts is kept.
    for (const std::string& driver : choice.drivers) {
        // Over an SDL_VIDEODRIVER that is set but empty, too.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
        const bool opened = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        // The hint is reset after success and failure alike, so that the override does not outlast
        // the attempt.
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (opened) return true;
    }
    error = "cannot open a window: " + no_window_system_text(choice);
    return false;
}

#if defined(SDL_VIDEO_DRIVER_X11)
bool x11_info(SDL_Window* window, SDL_SysWMinfo& info) {
    // SDL checks the version in the structure to learn its layout, so it must be filled in before
    // the call.
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
           info.info.x11.display != nullptr;
}
#endif

// With -1, wait() has no connection to poll and looks for window events in short slices.
int x_connection_fd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (x11_info(window, info)) return ConnectionNumber(info.info.x11.display);
#else
    (void)window;
#endif
    return -1;
}

// Null when the window is not on X11; the other methods test x11_ before they use it.
std::unique_ptr<x11_display_watch> watch_x11(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (x11_info(window, info)) {
        // The window's DestroyNotify reaches read_input as a window-system event.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        return std::make_unique<x11_display_watch>(info.info.x11.display, info.info.x11.window);
    }
#else
    (void)window;
#endif
    return nullptr;
}

// Decodes one UTF-8 character at s[i], moving i past it; 0xFFFD if malformed.
char32_t next_code_point(const char* s, std::size_t& i) {
    // For example E2 82 AC: the first byte gives 2 and asks for two more, and 6 bits from each
    // make 0x20AC. The caller must make sure that s[i] is not the terminator.
    const auto b = static_cast<unsigned char>(s[i++]);
    int more = 0;
    char32_t c = 0;
    if (b < 0x80) return b;
    if ((b & 0xE0) == 0xC0) {
        more = 1;
        c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        more = 2;
        c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        more = 3;
        c = b & 0x07;
    } else {
        return 0xFFFD;
    }
    for (int k = 0; k < more; ++k) {
        const auto n = static_cast<unsigned char>(s[i]);
        // The terminating zero is not a continuation byte either, so a sequence cut short stops
        // before the end of the string. i stays on the byte that did not fit, which is decoded
        // next as a character of its own.
        if ((n & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (n & 0x3F);
        ++i;
    }
    return c;
}

} // namespace

std::unique_ptr<window_frontend> window_frontend::open(const window_options& options,
                                                       std::string& error) {
    std::string why;
    // Both fonts are loaded before SDL is started, so a missing font returns without any SDL
    // clean-up.
    auto font_25 = bitmap_font::load(options.font_dir + "/" + font_25_name, why);
    if (!font_25) {
        error = "no screen font (console-data): " + why;
        return nullptr;
    }
    auto font_50 = bitmap_font::load(options.font_dir + "/" + font_50_name, why);
    if (!font_50) {
        error = "no screen font (console-data): " + why;
        return nullptr;
    }
    quiet_sdl_hints();
    if (!init_video(error)) return nullptr;
    // The first size fits the desktop. A larger window would be set back to
    // the desktop's size later, but left where it was placed for the larger
    // one, partly off the desktop where no window manager moves it.
    int max_w = 0, max_h = 0;
    // Needs the video subsystem, which knows the displays. Both values come back as at least 1, as
    // the clamps below require.
    desktop_size(max_w, max_h);
    SDL_Window* window =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         std::clamp(options.width, 1, max_w), std::clamp(options.height, 1, max_h),
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        // Balances the successful start in init_video(); the frontend that would otherwise do it
        // in shutdown() does not exist yet.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return std::unique_ptr<window_frontend>(
        new window_frontend(window, std::move(*font_25), std::move(*font_50), options.clock));
}

// Takes over the window. raster_ is given the member fonts, not the parameters, which have been
// moved from. Without a clock from the caller the object uses its own.
window_frontend::window_frontend(SDL_Window* window, bitmap_font font_25, bitmap_font font_50,
                                 const clock_source* clock)
    : window_(window), font_25_(std::move(font_25)), font_50_(std::move(font_50)),
      raster_(font_25_, font_50_), clock_(clock != nullptr ? clock : &own_clock_),
      x_fd_(x_connection_fd(window)), x11_(watch_x11(window)), active_(true) {
    int w = 0, h = 0;
    largest_surface(w, h);
    // Window managers keep to it; the rest is seen to in surface_size_allowed().
    SDL_SetWindowMaximumSize(window_, w, h);
    // Turns on the text events that handle_text() reads; keys that produce characters arrive
    // through them.
    SDL_StartTextInput();
}

window_frontend::~window_frontend() {
    shutdown();
}

void window_frontend::shutdown() {
    if (!active_) return;
    // Records the loss while x11_ still exists. After the reset below, current_loss() has nothing
    // but loss_ to go by, and lost_reason() can still be asked.
    notice_x11_loss();
    active_ = false;
    if (loss_ == loss::connection_broken) {
        // SDL's teardown would wait for the dead server's answers for ever.
        // The window and the connection are gone with the server; what SDL
        // holds of them is left to the process's end (its video stays
        // started: no window can be opened again in this process).
        window_ = nullptr;
        x_fd_ = -1;
        x11_->forget_display();
        x11_.reset();
        return;
    }
    SDL_StopTextInput();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    x_fd_ = -1;
    // A window another program destroyed is destroyed once more here: the
    // server's error comes back while the watch still ignores it.
    if (x11_) x11_->settle();
    // Comes after the window is destroyed and the watch has settled, since both need the display
    // connection that this may close.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // SDL counts the starts of a subsystem, so video can still be running here if something else
    // in the process started it too.
    if (x11_ && SDL_WasInit(SDL_INIT_VIDEO) != 0) x11_->forget_display();
    x11_.reset();
}

window_frontend::loss window_frontend::current_loss() const {
    // The watch may see the connection break in any call into SDL (a
    // present, the wait), not only while events are read.
    if (loss_ != loss::none || !x11_) return loss_;
    // The broken connection is tested first, because shutdown() must then avoid SDL's normal
    // teardown, which a destroyed window still goes through.
    if (x11_->broken()) return loss::connection_broken;
    if (x11_->destroyed()) return loss::destroyed;
    return loss::none;
}

void window_frontend::notice_x11_loss() {
    // Stores what current_loss() can only report, being const.
    loss_ = current_loss();
}

std::string window_frontend::lost_reason() const {
    switch (current_loss()) {
    case loss::none:
        break;
    case loss::closed:
        return "the window was closed";
    case loss::destroyed:
        return "the window was destroyed by another program";
    case loss::connection_broken:
        return "the connection to the display was lost";
    }
    return {};
}

void window_frontend::largest_surface(int& width, int& height) const {
    desktop_size(width, height);
}

// The result is the smallest rectangle around the displays: 1920x1080 at (0, 0) with 1280x1024 to
// the right of it at (1920, 0) gives 3200x1080. Gaps and uneven edges count as part of it.
void window_frontend::desktop_size(int& width, int& height) {
    // Every display's bounds together.
    int left = 0, top = 0, right = 0, bottom = 0;
    const int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
        SDL_Rect r{};
        // A display that cannot be queried or has no area is left out.
        if (SDL_GetDisplayBounds(i, &r) != 0 || r.w <= 0 || r.h <= 0) continue;
        if (right == 0) {
            left = r.x;
            top = r.y;
            right = r.x + r.w;
            bottom = r.y + r.h;
            continue;
        }
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.w);
        bottom = std::max(bottom, r.y + r.h);
    }
    width = right - left;
    height = bottom - top;
    // Without a usable display the fallback keeps both limits positive, so that clamping to the
    // range from 1 to the limit stays valid.
    if (width <= 0 || height <= 0) width = height = fallback_largest_surface;
}

// The fitting size is filled in whatever the result. It is in window units, while the byte count
// uses pixels, which may be more numerous on a high-density display.
bool window_frontend::too_large(int& fit_w, int& fit_h) const {
    int max_w = 0, max_h = 0, w = 0, h = 0, pixels_w = 0, pixels_h = 0;
    largest_surface(max_w, max_h);
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GetWindowSizeInPixels(window_, &pixels_w, &pixels_h);
    fit_w = std::clamp(w, 1, max_w);
    fit_h = std::clamp(h, 1, max_h);
    // SDL counts a surface's bytes in an int.
    const std::int64_t bytes = std::int64_t{pixels_w} * pixels_h * 4;
    return w > max_w || h > max_h || bytes > std::numeric_limits<int>::max();
}

bool window_frontend::surface_size_allowed() {
    int fit_w = 0, fit_h = 0;
    if (!too_large(fit_w, fit_h)) return true;
    // Only asks for the smaller size. The caller paints nothing now and tries again after the size
    // event.
    SDL_SetWindowSize(window_, fit_w, fit_h);
    return false;
}

bool window_frontend::lost() const {
    return current_loss() != loss::none;
}

// Both phases are on in even periods of the clock and off in odd ones. They derive from the time
// alone, so no blink state has to be kept or advanced.
blink_phase window_frontend::phase_now() const {
    const std::uint64_t now = clock_->now_ms();
    return blink_phase{(now / blink_text_ms) % 2 == 0, (now / blink_cursor_ms) % 2 == 0};
}

bool window_frontend::redraw_pending() const {
    // While a window event is awaited nothing is pending, or the caller would keep calling
    // present() to no effect.
    if (!active_ || lost() || await_window_event_) return false;
    if (everything_) return true;
    if (!raster_.blinks()) return false;
    const blink_phase now = phase_now();
    // Compared with the phase last painted, so a change is noticed however late the question is
    // asked.
    return now.text_on != painted_phase_.text_on || now.cursor_on != painted_phase_.cursor_on;
}

// Shortens a wait so that it ends at the next change of the cursor phase. The remainder lies
// between 1 and blink_cursor_ms: one millisecond before the change it is 1, and exactly on it a
// full period. A negative timeout, meaning no limit, is replaced by it.
int window_frontend::blink_timeout_ms(int timeout_ms) const {
    if (!raster_.blinks()) return timeout_ms;
    const std::uint64_t now = clock_->now_ms();
    const auto left = static_cast<int>(blink_cursor_ms - now % blink_cursor_ms);
    return timeout_ms < 0 ? left : std::min(timeout_ms, left);
}

void window_frontend::present(const display_state& display) {
    // The display is not touched in these states, so its changes are still there for a later call.
    if (!active_ || lost() || await_window_event_) return;
    const blink_phase phase = phase_now();
    const bool everything = everything_;
    // Cleared before the copy, because copy_to_window() sets it again when there is no surface to
    // paint on.
    everything_ = false;
    const std::vector<pixel_rect> rects = raster_.paint(display, phase, everything);
    painted_phase_ = phase;
    // Kept for handle_mouse(), which turns pixels into text cells without access to the display.
    text_cols_ = display.text().width();
    text_rows_ = display.text().height();
    copy_to_window(rects, everything);
    // The bell: the window asks for attention, as a desktop shows it.
    if (display.bell_pending()) SDL_FlashWindow(window_, SDL_FLASH_BRIEFLY);
}

void window_frontend::copy_to_window(const std::vector<pixel_rect>& rects, bool everything) {
    // The size is checked before the surface is asked for, since SDL creates the surface at the
    // window's current size.
    SDL_Surface* surface = surface_size_allowed() ? SDL_GetWindowSurface(window_) : nullptr;
    if (surface == nullptr) {
        // Tried again once the window changes, not at every frame.
        everything_ = true;
        await_window_event_ = true;
        return;
    }
    const window_view view(raster_.width(), raster_.height(), surface->w, surface->h);
    // A new view moves or scales the picture, so the rectangles already on the window no longer
    // match and everything is copied.
    if (!(view == view_)) everything = true;
    view_ = view;
    // True when the surface stores pixels as 0xRRGGBB in 32 bits, as the raster does; rows can
    // then be written in place. Other formats are built in line and converted row by row.
    const bool direct = surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0xFF0000 &&
                        surface->format->Gmask == 0x00FF00 && surface->format->Bmask == 0x0000FF;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    std::vector<std::uint32_t> line;
    // Copies one rectangle given in raster pixels and returns the window rectangle it covers,
    // which is empty if none of it is visible.
    const auto copy = [&](pixel_rect screen_rect) {
        const pixel_rect w = view_.window_rect_of(screen_rect);
        if (w.empty()) return w;
        const pixel_rect area = view_.area();
        // The source column for each window column is worked out once and used for all rows. When
        // the picture is enlarged, neighbouring entries repeat the same source pixel.
        std::vector<int> xs(static_cast<std::size_t>(w.w));
        for (int x = 0; x < w.w; ++x)
            xs[static_cast<std::size_t>(x)] = view_.screen_x(w.x - area.x + x);
        line.resize(static_cast<std::size_t>(w.w));
        for (int y = w.y; y < w.bottom(); ++y) {
            const int sy = view_.screen_y(y - area.y);
            const std::uint32_t* src =
                raster_.pixels() +
                static_cast<std::size_t>(sy) * static_cast<std::size_t>(raster_.width());
            // The pitch counts bytes and may include padding, so the row offset is added to a byte
            // pointer before the cast, and the column after it.
            auto* dst =
                reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                 static_cast<std::size_t>(y) *
                                                     static_cast<std::size_t>(surface->pitch)) +
                w.x;
            std::uint32_t* out = direct ? dst : line.data();
            for (int x = 0; x < w.w; ++x)
                out[x] = src[xs[static_cast<std::size_t>(x)]];
            if (!direct)
                SDL_ConvertPixels(w.w, 1, SDL_PIXELFORMAT_ARGB8888, line.data(), w.w * 4,
                                  surface->format->format, dst, surface->pitch);
        }
        return w;
    };
    if (everything) {
        // Blackens the margins around the picture too, where an earlier view may have left pixels.
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        copy({0, 0, raster_.width(), raster_.height()});
        // The surface must be unlocked before SDL sends it to the window.
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurface(window_);
        return;
    }
    std::vector<SDL_Rect> changed;
    for (const pixel_rect& r : rects) {
        const pixel_rect w = copy(r);
        if (!w.empty()) changed.push_back({w.x, w.y, w.w, w.h});
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // With nothing visible changed, the window system is not called at all.
    if (!changed.empty())
        SDL_UpdateWindowSurfaceRects(window_, changed.data(), static_cast<int>(changed.size()));
}

// Returns the surface's pixels as 0xRRGGBB, row by row without padding. When no picture can be
// had, the vector is empty and both sizes are 0.
std::vector<std::uint32_t> window_frontend::snapshot(int& width, int& height) const {
    width = height = 0;
    std::vector<std::uint32_t> out;
    int fit_w = 0, fit_h = 0;
    // The size is tested here as well, because asking for the surface can create one; unlike
    // surface_size_allowed(), this leaves the window's size alone.
    if (!active_ || lost() || too_large(fit_w, fit_h)) return out;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return out;
    width = surface->w;
    height = surface->h;
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    SDL_ConvertPixels(width, height, surface->format->format, surface->pixels, surface->pitch,
                      SDL_PIXELFORMAT_ARGB8888, out.data(), width * 4);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // Clears the top byte, whose alpha value depends on the surface format, so that snapshots can
    // be compared by colour.
    for (auto& p : out)
        p &= 0xFFFFFF;
    return out;
}

// The desktop variant of full screen keeps the display's resolution and changes the window's size
// instead, so the next present paints everything.
void window_frontend::toggle_full_screen() {
    if (!active_) return;
    full_screen_ = !full_screen_;
    SDL_SetWindowFullscreen(window_, full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    everything_ = true;
}

void window_frontend::handle_key(int scancode, std::uint16_t mods, input_queue& in) {
    const auto s = static_cast<SDL_Scancode>(scancode);
    if (window_keys::is_full_screen_key(s, mods)) {
        toggle_full_screen();
        // The key press may be followed by a text event for the same key, which must not reach the
        // program as typed input.
        drop_text_ = true;
        return;
    }
    const auto key = window_keys::key_down(s, mods);
    // A key that was pushed here has its text suppressed; for one that was not, the flag is
    // cleared and the character comes through handle_text(). Each press is thus entered once.
    drop_text_ = key.has_value();
    if (key) in.push(*key);
}

void window_frontend::handle_text(const char* utf8, input_queue& in) {
    if (drop_text_) return;
    // next_code_point() moves i past at least one byte, so the loop ends at the terminating zero
    // even for malformed text.
    for (std::size_t i = 0; utf8[i] != 0;) {
        if (const auto key = window_keys::typed(next_code_point(utf8, i))) in.push(*key);
    }
}

void window_frontend::handle_mouse(int x, int y, std::uint32_t buttons, int left_presses,
                                   int right_presses, bool moved, input_queue& in) {
    // Window coordinates may be in points where the window has more pixels.
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    if (ww > 0 && wh > 0 && pw > 0 && ph > 0) {
        // A window 800 points wide with 1600 pixels turns x = 100 into 200.
        x = static_cast<int>(static_cast<long>(x) * pw / ww);
        y = static_cast<int>(static_cast<long>(y) * ph / wh);
    }
    int sx = 0, sy = 0;
    // The view is empty until something has been painted. present() stores the text size before
    // the view is set, so past this point the column and row limits are known.
    if (view_.empty()) return;
    view_.screen_pixel_at(x, y, sx, sy);
    mouse_report r;
    // With 80 columns on a picture 720 pixels wide, sx = 719 gives 719 * 80 / 720 = 79. The clamp
    // keeps positions beyond the picture in the edge cells.
    r.col = std::clamp(sx * text_cols_ / std::max(1, view_.screen_width()), 0, text_cols_ - 1);
    r.row = std::clamp(sy * text_rows_ / std::max(1, view_.screen_height()), 0, text_rows_ - 1);
    // Rebuilt from the state of each event instead of being counted up from presses, so a missed
    // release corrects itself. Buttons other than left and right are dropped.
    buttons_ =
        static_cast<std::uint8_t>(((buttons & SDL_BUTTON_LMASK) != 0 ? mouse_button::left : 0) |
                                  ((buttons & SDL_BUTTON_RMASK) != 0 ? mouse_button::right : 0));
    r.buttons = buttons_;
    r.left_presses = static_cast<std::uint8_t>(left_presses);
    r.right_presses = static_cast<std::uint8_t>(right_presses);
    r.moved = moved;
    in.push(r);
}

void window_frontend::read_input(input_queue& in) {
    if (!active_ || lost()) return;
    in.mouse_available = true;
    SDL_Event e;
    while (SDL_PollEvent(&e) == 1) {
        switch (e.type) {
        case SDL_QUIT:
            // The first reason stands; a later quit or close event does not replace it.
            if (loss_ == loss::none) loss_ = loss::closed;
            break;
#if defined(SDL_VIDEO_DRIVER_X11)
        case SDL_SYSWMEVENT:
            // The native message is passed on untranslated, for the watch to find the destruction
            // of its window.
            if (x11_ && e.syswm.msg != nullptr && e.syswm.msg->subsystem == SDL_SYSWM_X11)
                x11_->note_event(e.syswm.msg->msg.x11.event);
            break;
#endif
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                if (loss_ == loss::none) loss_ = loss::closed;
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
                everything_ = true;
                // Ends the pause that copy_to_window() began, so painting is tried again after any
                // of these events.
                await_window_event_ = false;
                break;
            default:
                break;
            }
            break;
        case SDL_KEYDOWN:
            handle_key(e.key.keysym.scancode, e.key.keysym.mod, in);
            break;
        case SDL_TEXTINPUT:
            handle_text(e.text.text, in);
            break;
        case SDL_MOUSEMOTION:
            // Motion carries no presses; the buttons held come from the event's own state.
            handle_mouse(e.motion.x, e.motion.y, e.motion.state, 0, 0, true, in);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT) break;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            std::uint32_t state = SDL_GetMouseState(nullptr, nullptr);
            // The state may lag the event: take the event's own button.
            const std::uint32_t mask = SDL_BUTTON(e.button.button);
            // For a press the button is added to the state and for a release it is taken out,
            // whatever SDL reports at this moment.
            state = down ? (state | mask) : (state & ~mask);
            handle_mouse(e.button.x, e.button.y, state,
                         down && e.button.button == SDL_BUTTON_LEFT ? 1 : 0,
                         down && e.button.button == SDL_BUTTON_RIGHT ? 1 : 0, false, in);
            break;
        }
        default:
            break;
        }
    }
    // Done after the loop, because handling the events can itself reveal the loss.
    notice_x11_loss();
}

void window_frontend::wait(std::span<const int> fds, int timeout_ms) {
    std::vector<pollfd> polled;
    for (int fd : fds)
        if (fd >= 0) polled.push_back({fd, POLLIN, 0});
    // Without a usable window only the caller's descriptors are waited for, and SDL is not called.
    if (!active_ || lost()) {
        ::poll(polled.data(), polled.size(), timeout_ms);
        return;
    }
    timeout_ms = blink_timeout_ms(timeout_ms);
    // Events already read from the X server sit in SDL's queue, not on the
    // connection: look there first.
    SDL_PumpEvents();
    // The events are only counted here, not taken out; read_input() fetches them.
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
    if (x_fd_ >= 0) {
        // One poll() then wakes for the caller's descriptors and for the X server alike.
        polled.push_back({x_fd_, POLLIN, 0});
        ::poll(polled.data(), polled.size(), timeout_ms);
        return;
    }
    // No descriptor for the window system: short slices.
    constexpr int slice_ms = 10;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return;
        if (::poll(polled.data(), polled.size(), static_cast<int>(std::min<long>(left, slice_ms))) >
            0)
            return;
        SDL_PumpEvents();
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
    }
}

void window_frontend::copy_to_desktop(std::span<const std::uint8_t> text) {
    if (!active_ || lost()) return;
    // The converted string is a temporary that lives until the end of this statement, which is
    // enough because SDL makes its own copy.
    SDL_SetClipboardText(cp437_to_utf8_text(text).c_str());
}

} // namespace mk
