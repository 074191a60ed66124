// The real server end to end over loopback TCP, side by side with a
// reference in the same run (alternating rounds, medians):
//  - three 10 MB text streams (text_streams.hpp: plain, VT100-heavy,
//    constant scrolling) sent to the headless server with the VT100
//    emulation on, until a query's reply shows all was shown, against
//    libvterm fed the same bytes;
//  - a 64 MiB file put and got with 65535-byte blocks, against a raw
//    loopback TCP copy of the same 64 MiB, with the server's CPU per MiB,
//    and the put also against its stop-and-wait floor (the same blocks
//    written to a file one at a time, each replied to, with no server);
//  - one-at-a-time sector reads, against a trivial responder that answers
//    the same framing at once.
// Optional arguments: another server binary to measure in the same rounds
// (say, an earlier build), --rounds=N (default 5), and --only= with a
// comma-separated choice of text, files and sectors (default all three).
//
//   e2e_ratio_bench [--rounds=N] [--other=PATH] [--only=text,files,sectors]
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_server.hpp"
#include "dragon_sim/dragon_client.hpp"
#include "dragon_sim/endpoint.hpp"
#include "dragon_sim/stream_connection.hpp"
#include "text_streams.hpp"

#ifdef MIKORDA_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
namespace sim = mk::sim;

constexpr std::size_t text_bytes = 10'000'000;
constexpr std::size_t file_bytes = 64u << 20;
constexpr std::uint16_t block = 65535;
constexpr int sector_reads = 20000;

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// CPU time of a process (user and system), in seconds, from its CPU-time
// clock (nanoseconds; the tick counts in /proc are too coarse for a
// transfer of a tenth of a second). 0 if the clock cannot be read.
double cpu_seconds(pid_t pid) {
    clockid_t id{};
    timespec t{};
    if (::clock_getcpuclockid(pid, &id) != 0 || ::clock_gettime(id, &t) != 0) return 0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A connected server: the process and the virtual Dragon's client.
struct session {
    mk::bench::scratch_dir home;
    mk::bench::bench_server server;
    sim::stream_connection link;
    std::unique_ptr<sim::dragon_client> client;
    bool ok = false;

    explicit session(const std::string& program) : server(home.path(), "tcp-listen:", program) {
        if (!home.ok() || !server.started()) return;
        const auto spec = sim::parse_endpoint("tcp:127.0.0.1:" + std::to_string(server.port()));
        if (!spec.ok()) return;
        auto c = sim::stream_connection::connect(spec.value, 10s);
        if (!c.ok()) return;
        link = std::move(c.value);
        client = std::make_unique<sim::dragon_client>(link, 60s);
        ok = client->query().ok();
    }
};

// Seconds for the server to show the stream (VT100 on) and answer a query.
double server_text_seconds(const std::string& program, const std::vector<std::uint8_t>& bytes) {
    session s(program);
    if (!s.ok || !s.client->select_emulation(1).ok()) return -1;
    const auto t0 = clock_type::now();
    if (!s.client->send_text(bytes).ok() || !s.client->query().ok()) return -1;
    return seconds_since(t0);
}

double vterm_seconds(const std::vector<std::uint8_t>& bytes) {
#ifdef MIKORDA_HAVE_VTERM
    VTerm* vt = vterm_new(25, 80);
    VTermScreen* vs = vterm_obtain_screen(vt);
    vterm_screen_reset(vs, 1);
    // Fed in the pieces a terminal reads, as the server gets them.
    const auto t0 = clock_type::now();
    for (std::size_t at = 0; at < bytes.size(); at += 4096)
        vterm_input_write(vt, reinterpret_cast<const char*>(bytes.data()) + at,
                          std::min<std::size_t>(4096, bytes.size() - at));
    const double s = seconds_since(t0);
    vterm_free(vt);
    return s;
#else
    (void)bytes;
    return -1;
#endif
}

// Seconds for the put and the get, and the server's CPU seconds in each.
struct transfer {
    double put_s = -1, get_s = -1, put_cpu_s = 0, get_cpu_s = 0;
};

transfer server_transfer(const std::string& program) {
    transfer t;
    session s(program);
    if (!s.ok) return t;
    std::vector<std::uint8_t> data(block);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 31 + 7);
    double cpu0 = cpu_seconds(s.server.pid());
    auto t0 = clock_type::now();
    auto f = s.client->create(2, "C:\\BIG.BIN");
    if (!f.ok() || f.value.status != 0) return t;
    for (std::size_t sent = 0; sent < file_bytes; sent += block) {
        const std::size_t n = std::min<std::size_t>(block, file_bytes - sent);
        if (!s.client->write_block(f.value.fcb, {data.data(), n}).ok()) return t;
    }
    if (!s.client->close(f.value.fcb).ok()) return t;
    t.put_s = seconds_since(t0);
    t.put_cpu_s = cpu_seconds(s.server.pid()) - cpu0;
    cpu0 = cpu_seconds(s.server.pid());
    t0 = clock_type::now();
    f = s.client->open(1, "C:\\BIG.BIN");
    if (!f.ok() || f.value.status != 0) return t;
    sim::data_reply reply;
    for (std::size_t got = 0; got < file_bytes; got += block) {
        const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(block, file_bytes - got));
        if (!s.client->read_block_into(f.value.fcb, n, reply).ok()) return t;
    }
    s.client->close(f.value.fcb);
    t.get_s = seconds_since(t0);
    t.get_cpu_s = cpu_seconds(s.server.pid()) - cpu0;
    return t;
}

// Two connected loopback TCP sockets.
bool tcp_pair(int& a, int& b) {
    const int l = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (l < 0 || ::bind(l, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(l, 1) != 0 || ::getsockname(l, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return false;
    a = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    b = ::accept(l, nullptr, nullptr);
    ::close(l);
    return b >= 0;
}

// The same 64 MiB through one loopback TCP connection, in 65535-byte writes.
double raw_copy_seconds() {
    int a = -1, b = -1;
    if (!tcp_pair(a, b)) return -1;
    std::vector<std::uint8_t> data(block, 0x5A);
    const auto t0 = clock_type::now();
    std::thread writer([&] {
        for (std::size_t sent = 0; sent < file_bytes;) {
            const std::size_t n = std::min<std::size_t>(block, file_bytes - sent);
            const ssize_t w = ::send(a, data.data(), n, 0);
            if (w <= 0) break;
            sent += static_cast<std::size_t>(w);
        }
    });
    std::vector<std::uint8_t> in(block);
    std::size_t got = 0;
    while (got < file_bytes) {
        const ssize_t r = ::recv(b, in.data(), in.size(), 0);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    writer.join();
    ::close(a);
    ::close(b);
    return seconds_since(t0);
}

// The floor of a put under the protocol's rules, with no server around it:
// each 65535-byte block sent as one packet and written to a file before a
// six-byte reply goes back, and the next block sent only after that reply.
// Unlike the raw copy this pays for
// the file system taking the bytes (new page-cache pages), one block at a
// time.
double stop_and_wait_seconds(const std::filesystem::path& dir) {
    int a = -1, b = -1;
    if (!tcp_pair(a, b)) return -1;
    const int fd = ::open((dir / "floor.bin").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    constexpr std::size_t packet = 8 + block;
    // Takes exactly n bytes: looks for 100 us (yielding the processor), as
    // the server's and the virtual Dragon's turnaround waits do, then sleeps.
    const auto take = [](int sock, std::uint8_t* to, std::size_t n) {
        const auto look_until = clock_type::now() + 100us;
        for (std::size_t got = 0; got < n;) {
            const bool look = clock_type::now() < look_until;
            const ssize_t r = ::recv(sock, to + got, n - got, look ? MSG_DONTWAIT : 0);
            if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) return false;
            if (r > 0) got += static_cast<std::size_t>(r);
            if (r < 0 && look) std::this_thread::yield();
        }
        return true;
    };
    std::thread writer([&] {
        std::vector<std::uint8_t> in(packet);
        const std::uint8_t reply[6] = {0xAA, 0xFF, 0xFF, 0, 0xFF, 0xFF};
        for (off_t at = 0; take(b, in.data(), packet); at += block) {
            if (::pwrite(fd, in.data() + 8, block, at) != block) break;
            if (::send(b, reply, sizeof reply, MSG_NOSIGNAL) != sizeof reply) break;
        }
    });
    std::vector<std::uint8_t> out(packet, 0x5A);
    std::uint8_t reply[6];
    const auto t0 = clock_type::now();
    for (std::size_t sent = 0; sent + block <= file_bytes; sent += block)
        if (::send(a, out.data(), packet, MSG_NOSIGNAL) != static_cast<ssize_t>(packet) ||
            !take(a, reply, sizeof reply))
            break;
    const double s = seconds_since(t0);
    ::shutdown(a, SHUT_RDWR);
    writer.join();
    ::close(a);
    ::close(b);
    ::close(fd);
    return s;
}

double server_sector_seconds(const std::string& program) {
    mk::bench::scratch_dir home;
    if (!home.ok()) return -1;
    std::filesystem::create_directories(home.path() / "mi_korda");
    std::ofstream(home.path() / "mi_korda" / "HDISK0.BIN", std::ios::binary)
        << std::string(1 << 20, '\x33');
    mk::bench::bench_server server(home.path(), "tcp-listen:", program);
    const auto spec = sim::parse_endpoint("tcp:127.0.0.1:" + std::to_string(server.port()));
    auto c = sim::stream_connection::connect(spec.value, 10s);
    if (!c.ok()) return -1;
    sim::dragon_client client(c.value, 10s);
    std::vector<std::uint8_t> sector(256);
    if (!client.query().ok()) return -1;
    const auto t0 = clock_type::now();
    for (int i = 0; i < sector_reads; ++i)
        if (!client.read_sector_into(0, static_cast<std::uint32_t>(i % 4096), sector).ok())
            return -1;
    return seconds_since(t0);
}

// Answers each 10-byte sector request with the header, status 0 and 256 bytes.
double responder_sector_seconds() {
    int a = -1, b = -1;
    if (!tcp_pair(a, b)) return -1;
    std::thread responder([b] {
        std::vector<std::uint8_t> reply(4 + 256, 0x33);
        reply[0] = 0xAA, reply[1] = 0xFF, reply[2] = 0xFF, reply[3] = 0;
        std::uint8_t req[10];
        for (;;) {
            std::size_t got = 0;
            while (got < sizeof req) {
                const ssize_t r = ::recv(b, req + got, sizeof req - got, 0);
                if (r <= 0) return;
                got += static_cast<std::size_t>(r);
            }
            if (::send(b, reply.data(), reply.size(), 0) <= 0) return;
        }
    });
    sim::stream_connection link(a, true);
    sim::dragon_client client(link, 10s);
    std::vector<std::uint8_t> sector(256);
    const auto t0 = clock_type::now();
    for (int i = 0; i < sector_reads; ++i)
        if (!client.read_sector_into(0, static_cast<std::uint32_t>(i), sector).ok()) break;
    const double s = seconds_since(t0);
    ::shutdown(a, SHUT_RDWR);
    responder.join();
    ::close(b);
    return s;
}

// The three text streams, server against libvterm.
void run_text(const std::string& self, const std::string& other, int rounds) {
    using mk::bench::text_stream;
    std::printf("%-12s %12s %12s %8s%s\n", "text stream", "server MB/s", "libvterm MB/s", "ratio",
                other.empty() ? "" : "   other MB/s");
    for (text_stream which : {text_stream::plain, text_stream::vt100, text_stream::scrolling}) {
        const auto bytes = mk::bench::make_stream(which, text_bytes);
        std::vector<double> server, vterm, earlier;
        for (int r = 0; r < rounds; ++r) {
            server.push_back(server_text_seconds(self, bytes));
            vterm.push_back(vterm_seconds(bytes));
            if (!other.empty()) earlier.push_back(server_text_seconds(other, bytes));
        }
        const double mb = static_cast<double>(bytes.size()) / 1e6;
        const double s = mb / median(server), v = mb / median(vterm);
        std::printf("%-12s %12.1f %12.1f %7.2fx", mk::bench::stream_name(which), s, v, s / v);
        if (!other.empty()) std::printf("   %10.1f", mb / median(earlier));
        std::printf("\n");
    }
}

// Put and get, each against the raw loopback copy, with the server's CPU
// time per MiB moved in each direction.
void run_files(const std::string& self, const std::string& other, int rounds) {
    std::vector<double> put, get, put_cpu, get_cpu, raw, floor, oput, oget, oput_cpu, oget_cpu;
    mk::bench::scratch_dir floor_dir;
    for (int r = 0; r < rounds; ++r) {
        const transfer t = server_transfer(self);
        put.push_back(t.put_s), get.push_back(t.get_s);
        put_cpu.push_back(t.put_cpu_s), get_cpu.push_back(t.get_cpu_s);
        raw.push_back(raw_copy_seconds());
        floor.push_back(stop_and_wait_seconds(floor_dir.path()));
        if (!other.empty()) {
            const transfer o = server_transfer(other);
            oput.push_back(o.put_s), oget.push_back(o.get_s);
            oput_cpu.push_back(o.put_cpu_s), oget_cpu.push_back(o.get_cpu_s);
        }
    }
    const double mib = static_cast<double>(file_bytes) / (1 << 20);
    const double raw_rate = mib / median(raw);
    const auto line = [&](const char* who, const std::vector<double>& p,
                          const std::vector<double>& g, const std::vector<double>& pc,
                          const std::vector<double>& gc) {
        const double put_rate = mib / median(p), get_rate = mib / median(g);
        std::printf("%-8s put %5.0f MiB/s (%.2f of raw, server CPU %.2f ms/MiB)   "
                    "get %5.0f MiB/s (%.2f of raw, server CPU %.2f ms/MiB)\n",
                    who, put_rate, put_rate / raw_rate, 1000 * median(pc) / mib, get_rate,
                    get_rate / raw_rate, 1000 * median(gc) / mib);
    };
    // The floor shows how much of the gap to the raw copy is the protocol's
    // turns and the file system's own cost, which no server can take away.
    const double floor_rate = mib / median(floor);
    std::printf("\n64 MiB file, 65535-byte blocks; raw loopback copy %.0f MiB/s; "
                "stop-and-wait put floor %.0f MiB/s (%.2f of raw)\n",
                raw_rate, floor_rate, floor_rate / raw_rate);
    line("server", put, get, put_cpu, get_cpu);
    std::printf("server   put at %.2f of the stop-and-wait floor\n",
                mib / median(put) / floor_rate);
    if (!other.empty()) line("other", oput, oget, oput_cpu, oget_cpu);
}

// Sector reads one at a time, server against the trivial responder.
void run_sectors(const std::string& self, const std::string& other, int rounds) {
    std::vector<double> sectors, responder, osectors;
    for (int r = 0; r < rounds; ++r) {
        sectors.push_back(server_sector_seconds(self));
        responder.push_back(responder_sector_seconds());
        if (!other.empty()) osectors.push_back(server_sector_seconds(other));
    }
    const double sr = sector_reads / median(sectors), rr = sector_reads / median(responder);
    std::printf(
        "\nsector reads one at a time  server %.1f k/s  trivial responder %.1f k/s  (%.0f%%)",
        sr / 1000, rr / 1000, 100 * sr / rr);
    if (!other.empty())
        std::printf("  other server %.1f k/s", sector_reads / median(osectors) / 1000);
    std::printf("\n");
}

// The machine's load when the run starts, so a noisy figure can be told apart.
void print_load() {
    double load[3] = {};
    if (::getloadavg(load, 3) == 3)
        std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::string other;
    std::string only = "text,files,sectors";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--rounds=", 0) == 0) rounds = std::max(1, std::atoi(a.c_str() + 9));
        if (a.rfind("--other=", 0) == 0) other = a.substr(8);
        if (a.rfind("--only=", 0) == 0) only = a.substr(7);
    }
    const auto chosen = [&](const char* part) { return only.find(part) != std::string::npos; };
    const std::string self = MIKORDA_LPT_BIN;
    print_load();
    if (chosen("text")) run_text(self, other, rounds);
    if (chosen("files")) run_files(self, other, rounds);
    if (chosen("sectors")) run_sectors(self, other, rounds);
    print_load();
    return 0;
}
