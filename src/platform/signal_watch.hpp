// Termination signals (SIGINT, SIGTERM, SIGHUP) as a readable descriptor:
// they are blocked and read through a signalfd, so noticing one needs no
// handler and no global flag, and the idle wait can poll for it. SIGPIPE is
// ignored so a Dragon that hangs up cannot kill the server mid-reply, and
// SIGXFSZ so a write past the file-size limit fails instead of killing it.
// Child processes get the signal mask cleared again (see the command runner).
#pragma once

namespace mk {

// Where a request to end the program comes from, as the waits see it.
class stop_source {
  public:
    virtual ~stop_source() = default;
    // True once a stop was requested (it stays true).
    virtual bool check() = 0;
    // Descriptor that turns readable on a request; -1 if none.
    virtual int fd() const = 0;
};

class signal_watch final : public stop_source {
  public:
    signal_watch();
    ~signal_watch() override;
    signal_watch(const signal_watch&) = delete;
    signal_watch& operator=(const signal_watch&) = delete;

    bool check() override;
    int fd() const override { return fd_; }
    int last_signal() const { return last_signal_; }

  private:
    int fd_ = -1;
    bool seen_ = false;
    int last_signal_ = 0;
};

} // namespace mk
