// Xlib's handlers replaced while the window is open; see the header.
#include "platform/frontend/window/x11_display_watch.hpp"

#include <X11/Xlib.h>

namespace mk {

namespace {

// A failed request has no effect; the window's loss shows by its events.
int ignore_protocol_error(Display*, XErrorEvent*) {
    return 0;
}

// Called before the display's exit handler; Xlib's default prints a dump.
int quiet_io_error(Display*) {
    return 0;
}

// A dead display's exit handler once the watch is gone: still no exit.
void stay_on_broken(Display*, void*) {}

using error_handler = int (*)(_XDisplay*, void*);

} // namespace

x11_display_watch::x11_display_watch(_XDisplay* display, unsigned long window)
    : display_(display), window_(window) {
    replaced_error_handler_ =
        reinterpret_cast<error_handler>(XSetErrorHandler(ignore_protocol_error));
    replaced_io_error_handler_ = XSetIOErrorHandler(quiet_io_error);
    XSetIOErrorExitHandler(display_, on_connection_broken, this);
}

x11_display_watch::~x11_display_watch() {
    // Put back what was there unless someone else has replaced ours since.
    const XErrorHandler current =
        XSetErrorHandler(reinterpret_cast<XErrorHandler>(replaced_error_handler_));
    if (current != ignore_protocol_error) XSetErrorHandler(current);
    const XIOErrorHandler current_io = XSetIOErrorHandler(replaced_io_error_handler_);
    if (current_io != quiet_io_error) XSetIOErrorHandler(current_io);
}

void x11_display_watch::on_connection_broken(_XDisplay*, void* watch) {
    // Returning lets Xlib go on with the display marked dead (no exit).
    static_cast<x11_display_watch*>(watch)->broken_ = true;
}

void x11_display_watch::note_event(const _XEvent& event) {
    if (event.type == DestroyNotify && event.xdestroywindow.window == window_) destroyed_ = true;
}

void x11_display_watch::forget_display() {
    if (display_ != nullptr)
        XSetIOErrorExitHandler(display_, broken_ ? stay_on_broken : nullptr, nullptr);
    display_ = nullptr;
}

void x11_display_watch::settle() {
    if (display_ != nullptr && !broken_) XSync(display_, False);
}

} // namespace mk
