// Parsing of stream endpoint specs.
#include "dragon_sim/endpoint.hpp"

#include <charconv>

namespace mk::sim {
namespace {

// An empty string counts as not numeric, so a missing port or baud rate is refused before any
// conversion. Signs and spaces fail as well.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Reads into 64 bits so that a value just above max is compared rather than wrapped: with max
// 65535, "65536" gives v = 65536 and fails. More digits than 64 bits hold make from_chars report
// an error. out is written only on success.
bool parse_number(std::string_view s, std::uint32_t max, std::uint32_t& out) {
    if (!all_digits(s)) return false;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v > max) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

// HOST:PORT, [V6HOST]:PORT or PORT.
result<endpoint_spec> parse_tcp(std::string_view text, std::string_view whole) {
    endpoint_spec spec;
    spec.kind = endpoint_kind::tcp;
    std::string_view port_text = text;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return result<endpoint_spec>::failure("bad link '" + std::string(whole) +
                                                  "': expected [ADDRESS]:PORT");
        // For "[::1]:6809" close is 4, so the host is the three characters "::1" and the port
        // starts two past the bracket.
        spec.host = std::string(text.substr(1, close - 1));
        port_text = text.substr(close + 2);
    } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        // The last colon splits, so an earlier one stays in the host. ":6809" sets an empty host,
        // which the check below refuses instead of falling back to the default.
        spec.host = std::string(text.substr(0, colon));
        port_text = text.substr(colon + 1);
    }
    std::uint32_t port = 0;
    if (spec.host.empty() || !parse_number(port_text, 65535, port) || port == 0)
        return result<endpoint_spec>::failure(
            "bad link '" + std::string(whole) +
            "': expected tcp:HOST:PORT with a port of 1 to 65535");
    spec.port = static_cast<std::uint16_t>(port);
    return result<endpoint_spec>::success(spec);
}

} // namespace

result<endpoint_spec> parse_endpoint(std::string_view text) {
    const std::string whole(text);
    if (text.empty()) return result<endpoint_spec>::failure("empty link spec");
    if (text.starts_with("tcp:")) return parse_tcp(text.substr(4), text);
    if (text.starts_with("unix:")) {
        endpoint_spec spec;
        spec.kind = endpoint_kind::unix_socket;
        spec.path = whole.substr(5);
        if (spec.path.empty())
            return result<endpoint_spec>::failure("bad link '" + whole + "': expected unix:PATH");
        return result<endpoint_spec>::success(spec);
    }
    if (text.starts_with("tty:")) {
        endpoint_spec spec;
        spec.kind = endpoint_kind::tty;
        std::string_view rest = text.substr(4);
        const auto colon = rest.rfind(':');
        // Only a tail of digits is taken as a baud rate. Any other colon belongs to the device
        // path, and baud then stays 0.
        if (colon != std::string_view::npos && all_digits(rest.substr(colon + 1))) {
            if (!parse_number(rest.substr(colon + 1), 4000000, spec.baud) || spec.baud == 0)
                return result<endpoint_spec>::failure("bad link '" + whole + "': bad baud rate");
            rest = rest.substr(0, colon);
        }
        spec.path = std::string(rest);
        if (spec.path.empty())
            return result<endpoint_spec>::failure("bad link '" + whole +
                                                  "': expected tty:DEVICE[:BAUD]");
        return result<endpoint_spec>::success(spec);
    }
    // Tested before the colon rule further down, so that a path holding a colon is not read as
    // HOST:PORT.
    if (text.front() == '/' || text.starts_with("./") || text.starts_with("../")) {
        endpoint_spec spec;
        spec.kind = endpoint_kind::any_path;
        spec.path = whole;
        return result<endpoint_spec>::success(spec);
    }
    // Without this, "tcp-listen:6809" would pass as a host named "tcp-listen".
    if (text.find("-listen:") != std::string_view::npos)
        return result<endpoint_spec>::failure("bad link '" + whole +
                                              "': the Dragon connects; the server listens");
    if (all_digits(text) || text.find(':') != std::string_view::npos) return parse_tcp(text, text);
    return result<endpoint_spec>::failure(
        "bad link '" + whole + "': expected tcp:HOST:PORT, unix:PATH, tty:DEVICE[:BAUD] or a path");
}

std::string describe(const endpoint_spec& spec) {
    switch (spec.kind) {
    case endpoint_kind::tcp: {
        // A colon in the host marks an IPv6 address. The brackets go back on so that
        // parse_endpoint can split the port off again.
        const bool v6 = spec.host.find(':') != std::string::npos;
        return "tcp:" + (v6 ? "[" + spec.host + "]" : spec.host) + ":" + std::to_string(spec.port);
    }
    case endpoint_kind::unix_socket:
        return "unix:" + spec.path;
    case endpoint_kind::tty:
        return "tty:" + spec.path + (spec.baud ? ":" + std::to_string(spec.baud) : "");
    case endpoint_kind::any_path:
        return spec.path;
    }
    // Reached only if kind holds a value outside the enumeration.
    return spec.path;
}

} // namespace mk::sim
