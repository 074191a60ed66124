/*
 * Holds the table of link kinds together with the function that opens each of them. The lpt, io
 * and sim rows first open a port back-end, and over_port then joins it with a register-level
 * driver into one link_port. The stream endpoint rows share open_stream, which needs no port
 * back-end or driver. A failed open comes back as a null link with an error text, while a
 * successful one may carry a notice. link_choices puts both groups in one list, and link_usages
 * formats that same list.
 */
#include "link/link_choices.hpp"

#include <cstdio>
#include <vector>

#include "link/lpt_driver.hpp"
#include "link/port_io/devport_port_io.hpp"
#include "link/port_io/ppdev_port_io.hpp"
#include "link/port_io/raw_port_io.hpp"
#include "link/port_io/sim_port_io.hpp"
#include "link/ppi_driver.hpp"
#include "link/stream/stream_endpoint.hpp"
#include "link/stream/stream_link.hpp"
#include "platform/usage_list.hpp"

namespace mk {

namespace {

// A register-level driver together with the port back-end it runs over.
template <class Driver> class owning_driver_link final : public link_port {
  public:
    // The driver works on *io_, so the back-end moves into the link first and lives as long as the
    // driver does. cable is null unless the back-end can report on the far end.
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
    // Keep io_ declared before driver_: members are built in this order and destroyed in reverse,
    // so the driver never outlives the port it was given.
    std::unique_ptr<port_io> io_;
    Driver driver_;
};

link_open_result over_port(port_io_open_result opened, link_driver_kind kind, event_pump& pump,
                           cable_state* cable = nullptr) {
    // A back-end that did not open ends the attempt here, with its error text passed on unchanged.
    if (!opened.io) return {nullptr, opened.error, {}};
    std::unique_ptr<link_port> link;
    if (kind == link_driver_kind::lpt)
        link = std::make_unique<owning_driver_link<lpt_driver>>(std::move(opened.io), pump, cable);
    else
        link = std::make_unique<owning_driver_link<ppi_driver>>(std::move(opened.io), pump, cable);
    return {std::move(link), {}, opened.notice};
}

// This count sizes the port range that raw access asks for and gives the last port named in the
// 8255 advice.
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
    // error refers into the by-value parameter, so the edits below are part of the result that is
    // returned.
    std::string& error = opened.error;
    if (kind != link_driver_kind::ppi || error.empty()) return opened;
    struct replacement {
        std::string_view from, to;
    };
    // The order matters, because the last pattern is also the start of longer phrases. In "use
    // --link=lpt:/dev/parport0 (printer port) or X" the first row leaves "use X"; had the last row
    // run first, a stray "(printer port)" would remain.
    static constexpr replacement printer_port_advice[] = {
        {"--link=lpt:/dev/parport0 (printer port) or ", ""},
        {"--link=lpt:/dev/parport0 (printer port), ", ""},
        {", or --link=lpt:/dev/parport0", ""},
        {"use --link=lpt:/dev/parport0", "use --link=sim:tcp-listen:PORT (simulated cable)"},
    };
    for (const replacement& r : printer_port_advice) {
        // A phrase that does not occur is passed over, and one that does is replaced at its first
        // place only.
        const std::size_t at = error.find(r.from);
        if (at != std::string::npos) error.replace(at, r.from.size(), r.to);
    }
    // The range includes both ends: base 0x300 with four registers gives 0x300-0x303.
    const unsigned last = base_addr + static_cast<unsigned>(register_count(kind)) - 1;
    error += "; the 8255 card is looked for at ports " + hex(base_addr) + "-" + hex(last) +
             " (IO Port Base Addr in Config, Settings)";
    return opened;
}

// lpt:DEVICE, /dev/parport0 when DEVICE is left out.
link_open_result open_lpt(const link_request& r) {
    const std::string device = r.argument.empty() ? "/dev/parport0" : std::string(r.argument);
    return over_port(ppdev_port_io::open(device, r.base_addr), link_driver_kind::lpt, r.pump);
}

// io, io:, io:raw or io:devport.
link_open_result open_io(const link_request& r) {
    const link_driver_kind kind = r.default_driver;
    // An empty argument covers both "io" and "io:", and means the same as "raw".
    if (r.argument.empty() || r.argument == "raw")
        return over_port(
            with_io_advice(raw_port_io::open(r.base_addr, register_count(kind)), kind, r.base_addr),
            kind, r.pump);
    if (r.argument == "devport")
        return over_port(with_io_advice(devport_port_io::open(), kind, r.base_addr), kind, r.pump);
    return {nullptr,
            "unknown port access '" + std::string(r.spec) +
                "' (expected io:, io:raw or io:devport)",
            {}};
}

// The simulated port takes the configured driver kind and base address, the same two values
// over_port and the driver side work with, so both ends of the cable agree on the registers.
link_open_result open_sim(const link_request& r) {
    if (!stream_endpoint::is_endpoint_spec(r.argument))
        return {nullptr,
                "unknown Dragon end '" + std::string(r.argument) +
                    "' for sim: (expected e.g. sim:tcp-listen:6809 or sim:unix-listen:PATH)",
                {}};
    auto opened = stream_endpoint::open(r.argument);
    if (!opened.endpoint) return {nullptr, opened.error, {}};
    auto sim =
        std::make_unique<sim_port_io>(std::move(opened.endpoint), r.default_driver, r.base_addr);
    // The pointer has to be taken before sim is moved from. The move hands over ownership without
    // moving the object, so the pointer stays good while the link owns the back-end.
    cable_state* cable = sim.get();
    auto result = over_port({std::move(sim), {}, {}}, r.default_driver, r.pump, cable);
    // over_port was given an empty notice, so the endpoint's own is put in here.
    result.notice = opened.notice;
    return result;
}

link_open_result open_stream(const link_request& r) {
    // The whole spec is passed, since here the link's name is itself the endpoint's first word;
    // open_sim passes only what follows "sim:".
    auto opened = stream_endpoint::open(r.spec);
    if (!opened.endpoint) return {nullptr, opened.error, {}};
    return {std::make_unique<stream_link>(std::move(opened.endpoint), r.pump, r.clock),
            {},
            opened.notice};
}

// The links over the register-level drivers; the stream endpoints follow.
constexpr link_choice driver_choices[] = {
    {"lpt", "lpt:/dev/parportN", spec_argument::required,
     "drives the printer port through Linux ppdev", open_lpt},
    {"io", "io:[raw|devport]", spec_argument::optional,
     "runs the program's own driver on direct port I/O", open_io},
    {"sim", "sim:ENDPOINT", spec_argument::required,
     "runs the program's own driver over a simulated cable", open_sim},
};

} // namespace

std::span<const link_choice> link_choices() {
    // The list is built once, on the first call, and then lives until the program ends, so the
    // returned span stays valid.
    static const std::vector<link_choice> choices = [] {
        std::vector<link_choice> all(std::begin(driver_choices), std::end(driver_choices));
        for (const stream_endpoint::choice& e : stream_endpoint::choices())
            all.push_back({e.name, e.usage, e.argument, e.summary, open_stream});
        return all;
    }();
    return choices;
}

std::string link_usages(std::string_view last_separator) {
    return usage_list(link_choices(), last_separator);
}

} // namespace mk
