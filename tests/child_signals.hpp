// What a child the tests spawn starts with, whatever the test runner set for
// itself: no signal blocked, and SIGINT, SIGTERM, SIGHUP and SIGPIPE at
// their default actions, so it ends on them as it would from a shell.
#pragma once

#include <signal.h>
#include <spawn.h>

namespace mk::test {

// Sets attr so; 0, or the error number of the call that failed.
inline int default_child_signals(posix_spawnattr_t& attr) {
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&defaults, sig);
    int rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &empty);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &defaults);
    return rc;
}

} // namespace mk::test
