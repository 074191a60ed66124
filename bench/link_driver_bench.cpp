// Cost of the register-level drivers per link byte: port accesses per byte
// received and sent (against a Dragon that is always ready), and bytes per
// second through the drivers alone and through the simulated cable.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "link/lpt_driver.hpp"
#include "link/port_io/sim_port_io.hpp"
#include "link/ppi_driver.hpp"
#include "link/stream/stream_endpoint.hpp"

namespace mk {
namespace {

// Counts accesses; the Dragon always has a byte waiting and always takes one.
class counting_port_io final : public port_io {
  public:
    // The two addresses must stay in step with base_for: 0x379 is 0x378 + 1 for lpt, and 0x302 is
    // 0x300 + 2 for ppi. If a base moves alone, the driver's status reads no longer match
    // status_port_ and get counter bytes instead of the ready value.
    explicit counting_port_io(link_driver_kind kind)
        : ready_status_(kind == link_driver_kind::lpt ? 0x00 : 0x02),
          status_port_(kind == link_driver_kind::lpt ? 0x379 : 0x302) {}
    // The count goes up before the port is examined, so status polls are counted as well as data
    // reads. Other ports answer with the low byte of the count, so the value varies from read to
    // read: the 257th access yields 1.
    std::uint8_t inb(std::uint16_t port) override {
        ++ins;
        return port == status_port_ ? ready_status_ : static_cast<std::uint8_t>(ins);
    }
    void outb(std::uint16_t, std::uint8_t) override { ++outs; }
    long ins = 0;
    long outs = 0;

  private:
    std::uint8_t ready_status_ = 0;
    std::uint16_t status_port_ = 0;
};

std::uint16_t base_for(link_driver_kind kind) {
    return kind == link_driver_kind::lpt ? 0x378 : 0x300;
}

// A null cable means plain port access without a simulated cable. Callers declare io and pump
// before the driver, so both are destroyed after it.
std::unique_ptr<link_port> make_driver(link_driver_kind kind, port_io& io, event_pump& pump,
                                       cable_state* cable = nullptr) {
    if (kind == link_driver_kind::lpt) return std::make_unique<lpt_driver>(io, pump, cable);
    return std::make_unique<ppi_driver>(io, pump, cable);
}

// Expects exactly one link byte per iteration, since iterations serve as the byte count. The
// earlier counts are subtracted to leave set-up out: ins going from 10 to 4010 over 1000
// iterations gives 4 reads per byte.
void report_accesses(benchmark::State& state, const counting_port_io& io, long before_in,
                     long before_out) {
    const double n = static_cast<double>(state.iterations());
    state.counters["in_per_byte"] = static_cast<double>(io.ins - before_in) / n;
    state.counters["out_per_byte"] = static_cast<double>(io.outs - before_out) / n;
    state.SetBytesProcessed(state.iterations());
}

void receive(benchmark::State& state, link_driver_kind kind) {
    counting_port_io io(kind);
    null_event_pump pump;
    auto link = make_driver(kind, io, pump);
    link->SET_PORT_BASE(base_for(kind), 0, 0);
    // Taken after SET_PORT_BASE, so that port accesses made while setting the base are not charged
    // to the received bytes.
    const long in0 = io.ins, out0 = io.outs;
    for (auto _ : state)
        benchmark::DoNotOptimize(link->READ_DATA());
    report_accesses(state, io, in0, out0);
}

void send(benchmark::State& state, link_driver_kind kind) {
    counting_port_io io(kind);
    null_event_pump pump;
    auto link = make_driver(kind, io, pump);
    link->SET_PORT_BASE(base_for(kind), 0, 0);
    link->WRITE_DATA(0); // past the turn-around: measure the steady state
    const long in0 = io.ins, out0 = io.outs;
    // Wraps from 255 to 0, so the sent data runs through every byte value.
    std::uint8_t b = 0;
    for (auto _ : state)
        link->WRITE_DATA(++b);
    report_accesses(state, io, in0, out0);
}

void BM_lpt_receive(benchmark::State& s) {
    receive(s, link_driver_kind::lpt);
}
void BM_lpt_send(benchmark::State& s) {
    send(s, link_driver_kind::lpt);
}
void BM_ppi_receive(benchmark::State& s) {
    receive(s, link_driver_kind::ppi);
}
void BM_ppi_send(benchmark::State& s) {
    send(s, link_driver_kind::ppi);
}
BENCHMARK(BM_lpt_receive);
BENCHMARK(BM_lpt_send);
BENCHMARK(BM_ppi_receive);
BENCHMARK(BM_ppi_send);

// A request of 4096 bytes in and a reply of 4096 bytes out per iteration,
// through the driver, the simulated cable and a socket pair.
void sim_round_trip(benchmark::State& state, link_driver_kind kind) {
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    const int dragon = fds[1];
    null_event_pump pump;
    sim_port_io sim(stream_endpoint::adopt(fds[0]), kind, base_for(kind));
    // The simulator is passed twice: as the ports the driver accesses and as the state of its
    // cable.
    auto link = make_driver(kind, sim, pump, &sim);
    link->SET_PORT_BASE(base_for(kind), 0, 0);
    std::vector<std::uint8_t> block(4096);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> back(block.size());
    for (auto _ : state) {
        // Both ends run on this one thread, so the socket buffer has to take the whole block
        // before the driver starts reading; a write that blocked would wait for a reader that
        // cannot run.
        if (::write(dragon, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
            break;
        for (std::size_t i = 0; i < block.size(); ++i)
            back[i] = link->READ_DATA();
        for (std::uint8_t b : back)
            link->WRITE_DATA(b);
        link->IN_PORT_STATUS();
        std::size_t got = 0;
        // A stream socket may deliver the reply in pieces, say 1000 bytes and then 3096, so
        // reading goes on at the offset reached. Reusing back is fine here because its bytes have
        // already been sent.
        while (got < block.size()) {
            const ssize_t n = ::read(dragon, back.data() + got, back.size() - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
    }
    // Both directions count: 2 x 4096 = 8192 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<long>(block.size()));
    ::close(dragon);
}

void BM_lpt_sim_round_trip(benchmark::State& s) {
    sim_round_trip(s, link_driver_kind::lpt);
}
void BM_ppi_sim_round_trip(benchmark::State& s) {
    sim_round_trip(s, link_driver_kind::ppi);
}
BENCHMARK(BM_lpt_sim_round_trip);
BENCHMARK(BM_ppi_sim_round_trip);

} // namespace
} // namespace mk

BENCHMARK_MAIN();
