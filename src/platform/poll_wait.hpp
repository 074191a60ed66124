// One blocking wait on a few descriptors with a time-out in milliseconds,
// for the front-ends that have descriptors of their own. With no descriptor
// at all it sleeps for the time-out. Interrupted waits simply return.
#pragma once

#include <span>

namespace mk {

// Waits until one of fds (or extra_fd, when >= 0) is readable or has hung
// up, or timeout_ms has passed. Negative entries in fds are skipped.
void poll_wait(std::span<const int> fds, int extra_fd, int timeout_ms);

} // namespace mk
