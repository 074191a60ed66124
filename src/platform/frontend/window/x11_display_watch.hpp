// What the X server can do to the window behind the program's back, and how
// that is kept from ending the program on Xlib's terms. Xlib's default
// handlers print a dump and call exit(1) when the connection breaks (the
// server killed, the client killed with xkill) or when a request names a
// window that no longer exists (another program destroyed it), so the
// program's own shutdown (disk images, files, the link) would never run.
// While a watch lives:
//  - a broken connection is only noted (the display's I/O error exit
//    handler, libX11 1.7 and later): Xlib marks the display dead and returns
//    from every further call on it at once; broken() says so;
//  - protocol errors are ignored: a failed request has no effect, and the
//    one the program meets, a request naming the window after it was
//    destroyed, comes with the window's DestroyNotify, which note_event()
//    turns into destroyed();
//  - Xlib's own message for a broken connection is not printed: the program
//    says in one line why it ends.
// Xlib's error and I/O error handlers are process-wide and take no user data,
// so the ones installed here keep no state; the exit handler is the display's
// own and carries the watch: it goes with the display when SDL closes it, or
// forget_display() takes it back first where the display outlives the watch.
// The destructor puts back the process-wide handlers it replaced (where
// nothing else replaced them meanwhile); destroy the watch after SDL has
// closed the display, so errors met while closing are still ignored.
#pragma once

struct _XDisplay;
union _XEvent;

namespace mk {

class x11_display_watch {
  public:
    x11_display_watch(_XDisplay* display, unsigned long window);
    ~x11_display_watch();
    x11_display_watch(const x11_display_watch&) = delete;
    x11_display_watch& operator=(const x11_display_watch&) = delete;

    // An event SDL read from the server (its window-system events).
    void note_event(const _XEvent& event);
    // Takes in the server's answers to every request sent so far, errors
    // included, while the watch's handlers are in place (not once broken).
    void settle();
    // The display stays open after the watch: its exit handler is put back
    // (Xlib's, which exits; on a broken display, one that does not).
    void forget_display();

    bool broken() const { return broken_; }
    bool destroyed() const { return destroyed_; }

  private:
    static void on_connection_broken(_XDisplay* display, void* watch);

    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    bool broken_ = false;
    bool destroyed_ = false;
    int (*replaced_error_handler_)(_XDisplay*, void*) = nullptr;
    int (*replaced_io_error_handler_)(_XDisplay*) = nullptr;
};

} // namespace mk
