/*
 * Turns a link spec or an inherited descriptor into a stream endpoint. One table ties each spec
 * word to its argument rule and its opener, and the help, the spec check, open() and the error
 * text all read it, so they cannot disagree. open() hands the argument to the first matching entry
 * and returns that opener's result unchanged. adopt() skips the table and picks the class from the
 * descriptor's file type.
 */
#include "link/stream/stream_endpoint.hpp"

#include <sys/stat.h>

#include "link/stream/pty_endpoint.hpp"
#include "link/stream/socket_endpoint.hpp"
#include "link/stream/tty_endpoint.hpp"

namespace mk {

namespace {

stream_endpoint::open_result open_pty(std::string_view) {
    return pty_endpoint::open();
}

constexpr stream_endpoint::choice endpoint_choices[] = {
    {"tcp-listen", "tcp-listen:[ADDR:]PORT", spec_argument::required,
     "listens for one Dragon at a time on a TCP port", socket_endpoint::open_tcp_listen},
    {"tcp", "tcp:HOST:PORT", spec_argument::required, "connects to a Dragon over TCP",
     socket_endpoint::open_tcp_connect},
    {"unix-listen", "unix-listen:PATH", spec_argument::required,
     "listens for one Dragon at a time on a unix socket", socket_endpoint::open_unix_listen},
    {"unix", "unix:PATH", spec_argument::required, "connects to a Dragon's unix socket",
     socket_endpoint::open_unix_connect},
    {"tty", "tty:DEVICE[:BAUD]", spec_argument::required,
     "talks to the Dragon over a serial device", tty_endpoint::open},
    {"pty", "pty", spec_argument::none, "makes a new pseudo-terminal and prints its name",
     open_pty},
};

// "tcp-listen:, tcp:, ... or pty": the words of the endpoints as they start a spec.
std::string endpoint_words() {
    std::string words;
    const std::size_t count = std::size(endpoint_choices);
    for (std::size_t i = 0; i < count; ++i) {
        // The last entry is joined with " or ", the others with ", ": with six entries, i = 5
        // gives "tcp-listen:, tcp:, unix-listen:, unix:, tty: or pty".
        if (i > 0) words += i + 1 == count ? " or " : ", ";
        words += endpoint_choices[i].name;
        if (endpoint_choices[i].argument != spec_argument::none) words += ':';
    }
    return words;
}

} // namespace

std::span<const stream_endpoint::choice> stream_endpoint::choices() {
    return endpoint_choices;
}

bool stream_endpoint::is_endpoint_spec(std::string_view spec) {
    for (const choice& c : endpoint_choices)
        if (spec_argument_of(spec, c.name, c.argument)) return true;
    return false;
}

stream_endpoint::open_result stream_endpoint::open(std::string_view spec) {
    for (const choice& c : endpoint_choices)
        if (const auto argument = spec_argument_of(spec, c.name, c.argument))
            return c.open(*argument);
    return {nullptr,
            "unknown link endpoint '" + std::string(spec) + "' (expected " + endpoint_words() + ")",
            {}};
}

std::unique_ptr<stream_endpoint> stream_endpoint::adopt(int fd) {
    struct stat st {};
    // Anything fstat() reports as other than a socket is taken as a terminal. If fstat() itself
    // fails, the descriptor goes to the socket endpoint.
    if (::fstat(fd, &st) == 0 && !S_ISSOCK(st.st_mode)) return tty_endpoint::adopt(fd);
    return socket_endpoint::adopt(fd);
}

} // namespace mk
