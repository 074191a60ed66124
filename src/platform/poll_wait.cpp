/*
 * Gathers the non-negative descriptors, extra_fd last, into a fixed set of at most eight and hands
 * them to a single poll.
 */
#include "platform/poll_wait.hpp"

#include <poll.h>
#include <time.h>

#include <array>

namespace mk {

void poll_wait(std::span<const int> fds, int extra_fd, int timeout_ms) {
    std::array<pollfd, 8> set{};
    nfds_t n = 0;
    for (int fd : fds)
        if (fd >= 0 && n < set.size()) set[n++] = pollfd{fd, POLLIN, 0};
    if (extra_fd >= 0 && n < set.size()) set[n++] = pollfd{extra_fd, POLLIN, 0};
    // poll takes a negative time-out as no limit, so it becomes an immediate look.
    if (timeout_ms < 0) timeout_ms = 0;
    if (n == 0) {
        timespec ts{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
        nanosleep(&ts, nullptr);
        return;
    }
    ::poll(set.data(), n, timeout_ms);
}

} // namespace mk
