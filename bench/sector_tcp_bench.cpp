// Sectors served per second by the real server over loopback TCP: starts
// mikorda-lpt headless on a free port (HOME a scratch directory holding a
// 1 MiB HDISK0.BIN), connects the virtual Dragon's client and reads 4096
// sectors of 256 bytes per iteration. Two links: the byte stream link
// (tcp-listen:) and the register-level printer-port driver over the
// simulated cable (sim:tcp-listen:), which costs port accesses per byte.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "dragon_sim/dragon_client.hpp"
#include "dragon_sim/endpoint.hpp"
#include "dragon_sim/stream_connection.hpp"

extern char** environ;

namespace mk {
namespace {

constexpr std::uint16_t sector_bytes = 256;
constexpr std::uint32_t image_sectors = 4096;
constexpr int reads_per_iteration = 4096;

std::uint8_t pattern_byte(std::size_t offset) {
    return static_cast<std::uint8_t>(offset * 131 + (offset >> 8));
}

// A port on loopback that nobody listens on right now.
std::uint16_t free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// The server process with its scratch home; stopped with SIGTERM at the end.
class server_process {
  public:
    // link_prefix: "tcp-listen:" or "sim:tcp-listen:".
    explicit server_process(const std::string& link_prefix) {
        std::string templ = std::filesystem::temp_directory_path().string() + "/mikorda-tcp-XXXXXX";
        if (::mkdtemp(templ.data()) == nullptr) return;
        home_ = templ;
        const std::filesystem::path user_dir = home_ / "mi_korda";
        std::filesystem::create_directories(user_dir);
        std::vector<char> image(static_cast<std::size_t>(image_sectors) * sector_bytes);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<char>(pattern_byte(i));
        std::ofstream(user_dir / "HDISK0.BIN", std::ios::binary)
            .write(image.data(), static_cast<std::streamsize>(image.size()));

        port_ = free_loopback_port();
        const std::string link = "--link=" + link_prefix + "127.0.0.1:" + std::to_string(port_);
        const std::string home_env = "HOME=" + home_.string();
        std::vector<std::string> env_strings = {home_env, "TERM=dumb"};
        if (const char* path = std::getenv("PATH"))
            env_strings.push_back(std::string("PATH=") + path);
        std::vector<char*> env;
        for (std::string& e : env_strings)
            env.push_back(e.data());
        env.push_back(nullptr);
        std::string bin = MIKORDA_LPT_BIN, ui = "--ui=headless", banner = "--no-banner";
        char* argv[] = {bin.data(), ui.data(), banner.data(), const_cast<char*>(link.c_str()),
                        nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, bin.c_str(), &actions, nullptr, argv, env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~server_process() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (!home_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(home_, ignored);
        }
    }
    server_process(const server_process&) = delete;
    server_process& operator=(const server_process&) = delete;

    bool started() const { return pid_ > 0 && port_ != 0; }
    std::uint16_t port() const { return port_; }

  private:
    std::filesystem::path home_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

void run_sector_reads(benchmark::State& state, const std::string& link_prefix) {
    server_process server(link_prefix);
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
        if (!r.ok() || r.value != sim::status_ok) {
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
            if (!r.ok() || r.value != sim::status_ok) {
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
