// Termination signals (SIGINT, SIGTERM, SIGHUP) as a readable descriptor:
// they are blocked and read through a signalfd, so noticing one needs no
// handler and no global flag, and the idle wait can poll for it. SIGPIPE is
// ignored so a Dragon that hangs up cannot kill the server mid-reply.
// Child processes get the signal mask cleared again (see the command runner).
#pragma once

namespace mk {

class signal_watch {
  public:
    signal_watch();
    ~signal_watch();
    signal_watch(const signal_watch&) = delete;
    signal_watch& operator=(const signal_watch&) = delete;

    // True once one of the signals has arrived (it stays true).
    bool check();
    int fd() const { return fd_; }
    int last_signal() const { return last_signal_; }

  private:
    int fd_ = -1;
    bool seen_ = false;
    int last_signal_ = 0;
};

} // namespace mk
