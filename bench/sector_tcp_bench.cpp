// Sectors served per second by the real server over loopback TCP: starts
// mikorda-lpt headless on a free port (HOME a scratch directory holding a
// 1 MiB HDISK0.BIN), connects the virtual Dragon's client and reads 4096
// sectors of 256 bytes per iteration. Two links: the byte stream link
// (tcp-listen:) and the register-level printer-port driver over the
// simulated cable (sim:tcp-listen:), which costs port accesses per byte.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_server.hpp"
#include "dragon_sim/dragon_client.hpp"
#include "dragon_sim/endpoint.hpp"
#include "dragon_sim/stream_connection.hpp"

namespace mk {
namespace {

constexpr std::uint16_t sector_bytes = 256;
constexpr std::uint32_t image_sectors = 4096;
constexpr int reads_per_iteration = 4096;

std::uint8_t pattern_byte(std::size_t offset) {
    return static_cast<std::uint8_t>(offset * 131 + (offset >> 8));
}

// A scratch home holding HDISK0.BIN in its user directory, and the server on it.
struct sector_server {
    bench::scratch_dir home;
    std::unique_ptr<bench::bench_server> server;

    explicit sector_server(const std::string& link_prefix) {
        if (!home.ok()) return;
        const std::filesystem::path user_dir = home.path() / "mi_korda";
        std::filesystem::create_directories(user_dir);
        std::vector<char> image(static_cast<std::size_t>(image_sectors) * sector_bytes);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<char>(pattern_byte(i));
        std::ofstream(user_dir / "HDISK0.BIN", std::ios::binary)
            .write(image.data(), static_cast<std::streamsize>(image.size()));
        server = std::make_unique<bench::bench_server>(home.path(), link_prefix);
    }
    bool started() const { return server && server->started(); }
    std::uint16_t port() const { return server->port(); }
};

void run_sector_reads(benchmark::State& state, const std::string& link_prefix) {
    sector_server server(link_prefix);
    if (!server.started()) {
        state.SkipWithError("cannot start the server");
        return;
    }
    sim::endpoint_spec spec;
    spec.port = server.port();
    auto connected = sim::stream_connection::connect(spec, std::chrono::seconds(10));
    if (!connected.ok()) {
        state.SkipWithError(("cannot connect: " + connected.error).c_str());
        return;
    }
    sim::stream_connection connection = std::move(connected.value);
    sim::dragon_client client(connection);
    std::vector<std::uint8_t> sector(sector_bytes);

    // One checked pass first: every sector comes back as the image holds it.
    for (std::uint32_t lsn = 0; lsn < image_sectors; lsn += 511) {
        const auto r = client.read_sector_into(0, lsn, sector);
        if (!r.ok() || r.value != reply_status::done) {
            state.SkipWithError(("sector read failed: " + r.error).c_str());
            return;
        }
        for (std::size_t i = 0; i < sector_bytes; ++i)
            if (sector[i] != pattern_byte(static_cast<std::size_t>(lsn) * sector_bytes + i)) {
                state.SkipWithError("sector contents differ from the image");
                return;
            }
    }

    for (auto _ : state) {
        for (int i = 0; i < reads_per_iteration; ++i) {
            const std::uint32_t lsn = (static_cast<std::uint32_t>(i) * 97) % image_sectors;
            const auto r = client.read_sector_into(0, lsn, sector);
            if (!r.ok() || r.value != reply_status::done) {
                state.SkipWithError(("sector read failed: " + r.error).c_str());
                return;
            }
        }
        benchmark::DoNotOptimize(sector.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * reads_per_iteration);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * reads_per_iteration *
                            (10 + 4 + sector_bytes));
}

void BM_tcp_sector_reads(benchmark::State& state) {
    run_sector_reads(state, "tcp-listen:");
}
void BM_sim_lpt_sector_reads(benchmark::State& state) {
    run_sector_reads(state, "sim:tcp-listen:");
}

// Wall time: the server's work happens in another process.
BENCHMARK(BM_tcp_sector_reads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_sim_lpt_sector_reads)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace mk

BENCHMARK_MAIN();
