// Ctrl-C, SIGTERM and SIGHUP during a command: the signals are held while
// the command runs, and the copies ask pending() between chunks and between
// files, so a copy stops at a point where the image is whole (a put hands its
// clusters back, a get leaves no partial file). When the object goes, the
// held signal is delivered and ends the program as it would have.
#pragma once

#include <signal.h>

namespace mk::disk {

class interruption {
  public:
    interruption() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~interruption() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    interruption(const interruption&) = delete;
    interruption& operator=(const interruption&) = delete;

    bool pending() const {
        sigset_t set;
        sigemptyset(&set);
        sigpending(&set);
        return sigismember(&set, SIGINT) == 1 || sigismember(&set, SIGTERM) == 1 ||
               sigismember(&set, SIGHUP) == 1;
    }

  private:
    sigset_t saved_{};
};

} // namespace mk::disk
