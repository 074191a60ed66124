#include "link/link_factory.hpp"

#include <cstdio>
#include <string_view>

#include "link/lpt_driver.hpp"
#include "link/port_io/devport_port_io.hpp"
#include "link/port_io/ppdev_port_io.hpp"
#include "link/port_io/raw_port_io.hpp"
#include "link/port_io/sim_port_io.hpp"
#include "link/ppi_driver.hpp"
#include "link/stream/stream_endpoint.hpp"
#include "link/stream/stream_link.hpp"

namespace mk {

namespace {

const char* const known_kinds =
    "expected lpt:/dev/parportN, io:, io:devport, sim:ENDPOINT, tcp-listen:[ADDR:]PORT, "
    "tcp:HOST:PORT, unix-listen:PATH, unix:PATH, tty:DEVICE[:BAUD] or pty";

// A register-level driver together with the port back-end it runs over.
template <class Driver> class owning_driver_link final : public link_port {
  public:
    owning_driver_link(std::unique_ptr<port_io> io, event_pump& pump, cable_state* cable)
        : io_(std::move(io)), driver_(*io_, pump, cable) {}

    void SET_PORT_BASE(int port_base, int irq, int dma) override {
        driver_.SET_PORT_BASE(port_base, irq, dma);
    }
    int IN_PORT_STATUS() override { return driver_.IN_PORT_STATUS(); }
    std::uint8_t READ_DATA() override { return driver_.READ_DATA(); }
    void WRITE_DATA(std::uint8_t b) override { driver_.WRITE_DATA(b); }
    int OUT_PORT_STATUS() override { return driver_.OUT_PORT_STATUS(); }
    void CLOSE_IO_PORT() override { driver_.CLOSE_IO_PORT(); }
    bool broken() const override { return driver_.broken(); }
    void clear_break() override { driver_.clear_break(); }
    int wait_fd() const override { return driver_.wait_fd(); }
    bool connected() const override { return driver_.connected(); }
    void check_peer() override { driver_.check_peer(); }

  private:
    std::unique_ptr<port_io> io_;
    Driver driver_;
};

link_open_result over_port(port_io_open_result opened, link_driver_kind kind, event_pump& pump,
                           cable_state* cable = nullptr) {
    if (!opened.io) return {nullptr, opened.error, {}};
    std::unique_ptr<link_port> link;
    if (kind == link_driver_kind::lpt)
        link = std::make_unique<owning_driver_link<lpt_driver>>(std::move(opened.io), pump, cable);
    else
        link = std::make_unique<owning_driver_link<ppi_driver>>(std::move(opened.io), pump, cable);
    return {std::move(link), {}, opened.notice};
}

int register_count(link_driver_kind kind) {
    return kind == link_driver_kind::lpt ? 3 : 4;
}

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// The port back-ends' advice names the printer port, which is no way to an
// 8255 card: for the card it gives way to the card's own settings, its
// ports at base_addr and where that address is set.
port_io_open_result with_io_advice(port_io_open_result opened, link_driver_kind kind,
                                   std::uint16_t base_addr) {
    std::string& error = opened.error;
    if (kind != link_driver_kind::ppi || error.empty()) return opened;
    struct replacement {
        std::string_view from, to;
    };
    static constexpr replacement printer_port_advice[] = {
        {"--link=lpt:/dev/parport0 (printer port) or ", ""},
        {"--link=lpt:/dev/parport0 (printer port), ", ""},
        {", or --link=lpt:/dev/parport0", ""},
        {"use --link=lpt:/dev/parport0", "use --link=sim:tcp-listen:PORT (simulated cable)"},
    };
    for (const replacement& r : printer_port_advice) {
        const std::size_t at = error.find(r.from);
        if (at != std::string::npos) error.replace(at, r.from.size(), r.to);
    }
    const unsigned last = base_addr + static_cast<unsigned>(register_count(kind)) - 1;
    error += "; the 8255 card is looked for at ports " + hex(base_addr) + "-" + hex(last) +
             " (IO Port Base Addr in Config, Settings)";
    return opened;
}

} // namespace

link_open_result open_link(const std::string& spec, link_driver_kind default_driver,
                           std::uint16_t base_addr, event_pump& pump, const clock_source& clock) {
    const std::string_view s = spec;
    if (s.substr(0, 4) == "lpt:") {
        std::string device(s.substr(4));
        if (device.empty()) device = "/dev/parport0";
        return over_port(ppdev_port_io::open(device, base_addr), link_driver_kind::lpt, pump);
    }
    if (s == "io:" || s == "io" || s == "io:raw")
        return over_port(
            with_io_advice(raw_port_io::open(base_addr, register_count(default_driver)),
                           default_driver, base_addr),
            default_driver, pump);
    if (s == "io:devport")
        return over_port(with_io_advice(devport_port_io::open(), default_driver, base_addr),
                         default_driver, pump);
    if (s.substr(0, 3) == "io:")
        return {
            nullptr, "unknown port access '" + spec + "' (expected io:, io:raw or io:devport)", {}};
    if (s.substr(0, 4) == "sim:") {
        const std::string_view endpoint_spec = s.substr(4);
        if (!stream_endpoint::is_endpoint_spec(endpoint_spec))
            return {nullptr,
                    "unknown Dragon end '" + std::string(endpoint_spec) +
                        "' for sim: (expected e.g. sim:tcp-listen:6809 or sim:unix-listen:PATH)",
                    {}};
        auto opened = stream_endpoint::open(endpoint_spec);
        if (!opened.endpoint) return {nullptr, opened.error, {}};
        auto sim =
            std::make_unique<sim_port_io>(std::move(opened.endpoint), default_driver, base_addr);
        cable_state* cable = sim.get();
        auto result = over_port({std::move(sim), {}, {}}, default_driver, pump, cable);
        result.notice = opened.notice;
        return result;
    }
    if (stream_endpoint::is_endpoint_spec(s)) {
        auto opened = stream_endpoint::open(s);
        if (!opened.endpoint) return {nullptr, opened.error, {}};
        return {std::make_unique<stream_link>(std::move(opened.endpoint), pump, clock),
                {},
                opened.notice};
    }
    if (s.starts_with("pty:"))
        return {nullptr,
                "pty takes nothing after it: --link=pty makes a new pseudo-terminal and "
                "prints its name",
                {}};
    const auto colon = s.find(':');
    return {nullptr,
            "unknown link kind '" + std::string(s.substr(0, colon)) + "' (" + known_kinds + ")",
            {}};
}

} // namespace mk
