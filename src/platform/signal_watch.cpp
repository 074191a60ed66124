#include "platform/signal_watch.hpp"

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace mk {

signal_watch::signal_watch() {
    std::signal(SIGPIPE, SIG_IGN);
    // A write past the file-size limit (ulimit -f) then fails with EFBIG, and
    // the Dragon gets the failed write's status instead of a dead server.
    std::signal(SIGXFSZ, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

signal_watch::~signal_watch() {
    if (fd_ >= 0) close(fd_);
}

bool signal_watch::check() {
    if (seen_ || fd_ < 0) return seen_;
    signalfd_siginfo info{};
    if (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        seen_ = true;
        last_signal_ = static_cast<int>(info.ssi_signo);
    }
    return seen_;
}

} // namespace mk
