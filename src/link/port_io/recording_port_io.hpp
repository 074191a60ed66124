// A port_io fake for tests: it records every register access in order (in or
// out, port, value) and answers reads from scripted values, so a test can
// compare the exact register sequence a driver produced.
//
// Reads of a port take the next value queued for it with script(); when the
// queue is empty they return the port's default value (set_default, else
// 0xFF, the level of an undriven bus). Writes also become the value that a
// later unscripted read of the same port returns, unless a default was set,
// which models a latch such as the printer port's control register.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <ostream>
#include <vector>

#include "link/port_io/port_io.hpp"

namespace mk {

struct port_access {
    enum class kind { in, out };
    kind dir = kind::in;
    std::uint16_t port = 0;
    std::uint8_t value = 0;

    bool operator==(const port_access&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const port_access& a) {
    static const char hex[] = "0123456789ABCDEF";
    os << (a.dir == port_access::kind::in ? "in " : "out ") << std::hex << "0x" << a.port << " 0x"
       << hex[a.value >> 4] << hex[a.value & 15] << std::dec;
    return os;
}

inline port_access in_access(std::uint16_t port, std::uint8_t value) {
    return {port_access::kind::in, port, value};
}
inline port_access out_access(std::uint16_t port, std::uint8_t value) {
    return {port_access::kind::out, port, value};
}

class recording_port_io final : public port_io {
  public:
    // Queues values that the next reads of port return, in order.
    void script(std::uint16_t port, std::initializer_list<std::uint8_t> values) {
        auto& q = scripted_[port];
        q.insert(q.end(), values.begin(), values.end());
    }
    // The value a read of port returns once its script is used up.
    void set_default(std::uint16_t port, std::uint8_t value) { defaults_[port] = value; }

    const std::vector<port_access>& accesses() const { return accesses_; }
    void clear() { accesses_.clear(); }

    // Only the writes, or only the accesses of one port: what many checks need.
    std::vector<port_access> writes() const {
        std::vector<port_access> out;
        for (const auto& a : accesses_)
            if (a.dir == port_access::kind::out) out.push_back(a);
        return out;
    }
    int writes_to(std::uint16_t port) const {
        int n = 0;
        for (const auto& a : accesses_)
            if (a.dir == port_access::kind::out && a.port == port) ++n;
        return n;
    }

    std::uint8_t inb(std::uint16_t port) override {
        std::uint8_t v = 0xFF;
        if (auto q = scripted_.find(port); q != scripted_.end() && !q->second.empty()) {
            v = q->second.front();
            q->second.pop_front();
        } else if (auto d = defaults_.find(port); d != defaults_.end()) {
            v = d->second;
        } else if (auto l = latched_.find(port); l != latched_.end()) {
            v = l->second;
        }
        accesses_.push_back(in_access(port, v));
        return v;
    }
    void outb(std::uint16_t port, std::uint8_t value) override {
        latched_[port] = value;
        accesses_.push_back(out_access(port, value));
    }

  private:
    std::map<std::uint16_t, std::deque<std::uint8_t>> scripted_;
    std::map<std::uint16_t, std::uint8_t> defaults_;
    std::map<std::uint16_t, std::uint8_t> latched_;
    std::vector<port_access> accesses_;
};

} // namespace mk
