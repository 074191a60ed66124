// File data per second through the file service, block reads (request 14)
// and block writes (request 17) of 4096 and 65535 bytes:
//  - over an in-memory link: the stream reader, the dispatcher, the file
//    service, the file table and the serial driver (over a fake line), fed a
//    prepared run of requests (a seek to 0, then a pass over the whole file);
//  - over loopback TCP against the real server program, with the virtual
//    Dragon's client sending one request at a time and waiting for its reply.
// Bytes processed count file data only, not the packets around it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/fakes/fake_serial_line.hpp"
#include "bench_server.hpp"
#include "core/message_io.hpp"
#include "core/message_stream.hpp"
#include "core/request_dispatch.hpp"
#include "core/text_sink.hpp"
#include "dragon_sim/dragon_client.hpp"
#include "dragon_sim/stream_connection.hpp"
#include "link/memory_link.hpp"
#include "platform/event_pump.hpp"
#include "platform/host/drive_table.hpp"
#include "services/file_service.hpp"
#include "services/file_table.hpp"
#include "services/serial_driver.hpp"

namespace mk {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// About 1 MiB of file per pass, whole blocks only.
int blocks_per_pass(std::size_t block) {
    // The division rounds down: 4096 gives 256 blocks, exactly 1 MiB, and 65535 gives 16 blocks,
    // 1,048,560 bytes, 16 short of 1 MiB. Block must not be zero.
    return static_cast<int>((std::size_t{1} << 20) / block);
}

std::uint8_t pattern_byte(std::size_t offset) {
    // Multiplying by 131, an odd number, takes the low byte through all 256 values every 256
    // bytes. On its own that would make all 4096-byte blocks alike, so the second term adds one
    // every 512 bytes: neighbouring 4096-byte blocks differ by 8 in each byte, and a block read
    // from the wrong neighbour is noticed. The pattern repeats after 128 KiB.
    return static_cast<std::uint8_t>(offset * 131 + (offset >> 9));
}

bytes pattern(std::size_t n) {
    bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = pattern_byte(i);
    return b;
}

void write_file(const fs::path& path, const bytes& data) {
    // The temporary stream is closed at the end of this statement, so the data has left its buffer
    // before a caller opens the file or starts the server.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
}

// --- in-memory link --------------------------------------------------------

class discard_text final : public text_sink {
  public:
    // The stream reader needs a text sink, but the prepared inputs consist of packets, so anything
    // that arrives here is dropped.
    void output_text(std::uint8_t) override {}
};

void put_packet(bytes& in, std::uint8_t code, std::initializer_list<std::uint8_t> params) {
    // The length is one byte, so a packet holds at most 255 parameter bytes. Block data is not
    // counted in it; the write benchmark appends that after the packet.
    in.insert(in.end(), {0xAA, 0xFF, 0xFF, code, static_cast<std::uint8_t>(params.size())});
    in.insert(in.end(), params);
}

void put_seek_to_start(bytes& in, std::uint8_t fcb) {
    // The four zero bytes are the offset. With this packet in front, the same input can be
    // replayed, since each pass starts again at the beginning of the file.
    put_packet(in, request_code::seek_file, {fcb, 0, 0, 0, 0});
}

void put_block_request(bytes& in, std::uint8_t code, std::uint8_t fcb, std::size_t block) {
    // The block length goes high byte first in two bytes: 4096 becomes 0x10 0x00 and 65535 becomes
    // 0xFF 0xFF, the largest that fits.
    put_packet(in, code,
               {fcb, static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)});
}

// The modules behind the file requests, C: a scratch directory.
class file_rig {
  public:
    explicit file_rig(const fs::path& home) : drives_(home.string()) {}

    // Runs one whole input through the reader; the bytes written back.
    const bytes& run(std::span<const std::uint8_t> input) {
        // Clearing a vector keeps its capacity, so space set aside by reserve_output lasts from
        // run to run. The returned reference is to this same buffer, so a caller must finish with
        // one result before the next run.
        link_.output().clear();
        link_.reset_input(input);
        stream_.process_message();
        return link_.output();
    }
    // Opens (code 9) or creates (code 8) name; the fcb, or -1.
    int open(std::uint8_t code, std::uint8_t mode, const std::string& name) {
        // The length byte counts the mode, the name and the closing 0x0D, hence the 2: the 12
        // characters of C:\BENCH.BIN give 14.
        bytes in = {0xAA, 0xFF, 0xFF, code, static_cast<std::uint8_t>(name.size() + 2), mode};
        in.insert(in.end(), name.begin(), name.end());
        in.push_back(0x0D);
        const bytes& out = run(in);
        // A good reply is five bytes: three of header, the status and the fcb. Returning an int
        // leaves -1 free as a failure value that no fcb byte can equal.
        if (out.size() != 5 || out[3] != reply_status::done) return -1;
        return out[4];
    }
    void reserve_output(std::size_t n) { link_.output().reserve(n); }

  private:
    // The order of these members matters: they are constructed from top to bottom, and later ones
    // are given references or pointers to earlier ones, down to the stream reader that ties them
    // together.
    drive_table drives_;
    null_event_pump pump_{};
    test::fake_serial_line line_{};
    serial_driver serial_{line_, pump_};
    file_table files_{drives_, serial_};
    memory_link link_{};
    message_io io_{link_};
    file_service service_{io_, files_};
    // Only the file service is plugged in, so inputs given to run must keep to file requests.
    request_dispatch dispatch_{request_dispatch::handlers{nullptr, nullptr, nullptr, &service_}};
    discard_text text_{};
    message_stream stream_{link_, text_, dispatch_, pump_};
};

void BM_memory_block_reads(benchmark::State& state) {
    const auto block = static_cast<std::size_t>(state.range(0));
    const int blocks = blocks_per_pass(block);
    bench::scratch_dir home;
    if (!home.ok()) return state.SkipWithError("no scratch directory");
    const bytes content = pattern(block * static_cast<std::size_t>(blocks));
    write_file(home.path() / "BENCH.BIN", content);
    // The rig is declared after home and so destroyed before it; the directory is removed only
    // once the modules using it are gone.
    file_rig rig(home.path());
    const int fcb = rig.open(request_code::open_file, access_mode::read, "C:\\BENCH.BIN");
    if (fcb < 0) return state.SkipWithError("cannot open the file");

    bytes input;
    put_seek_to_start(input, static_cast<std::uint8_t>(fcb));
    for (int i = 0; i < blocks; ++i)
        put_block_request(input, request_code::read_block, static_cast<std::uint8_t>(fcb), block);
    // Each reply is three header bytes, the status, two more bytes and then the data. For 4096
    // that is 4102 bytes, and with the 4-byte seek reply in front a pass gives 4 + 256 * 4102 =
    // 1,050,116 bytes.
    const std::size_t reply = 3 + 1 + 2 + block;
    const std::size_t expected_out = 4 + static_cast<std::size_t>(blocks) * reply;
    rig.reserve_output(expected_out);

    // One checked pass: every block is status 0 with the file's bytes.
    const bytes& first = rig.run(input);
    if (first.size() != expected_out) return state.SkipWithError("unexpected reply length");
    for (int i = 0; i < blocks; ++i) {
        // Skips the seek reply and the i replies before this one. With 4096-byte blocks, reply 1
        // starts at 4106, its status is at 4109 and its data runs from 4112 up to 8208.
        const std::size_t at = 4 + static_cast<std::size_t>(i) * reply;
        if (first[at + 3] != reply_status::done ||
            !std::equal(first.begin() + static_cast<std::ptrdiff_t>(at + 6),
                        first.begin() + static_cast<std::ptrdiff_t>(at + reply),
                        content.begin() + static_cast<std::ptrdiff_t>(i * block)))
            return state.SkipWithError("a block came back wrong");
    }
    // The replies were compared above, so the timed passes carry no checking cost.
    for (auto _ : state) {
        const bytes& out = rig.run(input);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(content.size()));
}

void BM_memory_block_writes(benchmark::State& state) {
    const auto block = static_cast<std::size_t>(state.range(0));
    const int blocks = blocks_per_pass(block);
    bench::scratch_dir home;
    if (!home.ok()) return state.SkipWithError("no scratch directory");
    file_rig rig(home.path());
    const int fcb = rig.open(request_code::create_file, access_mode::write, "C:\\BENCH.BIN");
    if (fcb < 0) return state.SkipWithError("cannot create the file");

    const bytes content = pattern(block * static_cast<std::size_t>(blocks));
    bytes input;
    put_seek_to_start(input, static_cast<std::uint8_t>(fcb));
    for (int i = 0; i < blocks; ++i) {
        put_block_request(input, request_code::write_block, static_cast<std::uint8_t>(fcb), block);
        // The data follows its request directly, outside the packet's length byte, so a 4096-byte
        // block takes 8 + 4096 bytes of input.
        input.insert(input.end(), content.begin() + static_cast<std::ptrdiff_t>(i * block),
                     content.begin() + static_cast<std::ptrdiff_t>((i + 1) * block));
    }
    // A write is answered with six bytes and no data, so a pass gives 4 + 256 * 6 = 1540 bytes for
    // 4096-byte blocks and 100 for 65535.
    const std::size_t expected_out = 4 + static_cast<std::size_t>(blocks) * 6;
    rig.reserve_output(expected_out);
    // This pass also brings the file to its full size, so the timed passes overwrite existing data
    // instead of growing the file.
    const bytes& first = rig.run(input);
    if (first.size() != expected_out) return state.SkipWithError("unexpected reply length");
    for (int i = 0; i < blocks; ++i)
        if (first[4 + static_cast<std::size_t>(i) * 6 + 3] != reply_status::done)
            return state.SkipWithError("a block write failed");
    for (auto _ : state) {
        const bytes& out = rig.run(input);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(content.size()));
}

BENCHMARK(BM_memory_block_reads)->Arg(4096)->Arg(65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memory_block_writes)->Arg(4096)->Arg(65535)->Unit(benchmark::kMillisecond);

// --- loopback TCP against the server program --------------------------------

// The server, a connected client and an open file, for one benchmark.
struct tcp_session {
    // Members are destroyed from the bottom up: the client and connection go first, then the
    // server is stopped and waited for, and only then is its home directory removed.
    bench::scratch_dir home;
    std::unique_ptr<bench::bench_server> server;
    sim::stream_connection connection;
    // Null after construction means that setting up failed and error says why; the benchmarks test
    // this before anything else.
    std::unique_ptr<sim::dragon_client> client;
    std::uint8_t fcb = 0;
    std::string error;

    // content: the file's bytes before the server starts; empty: none.
    tcp_session(const bytes& content, std::uint8_t code, std::uint8_t mode) {
        if (!home.ok()) {
            error = "no scratch directory";
            return;
        }
        if (!content.empty()) write_file(home.path() / "BENCH.BIN", content);
        server = std::make_unique<bench::bench_server>(home.path(), "tcp-listen:");
        // This tells only that a port was found and the process was spawned, not that it is
        // listening yet.
        if (!server->started()) {
            error = "cannot start the server";
            return;
        }
        sim::endpoint_spec spec;
        spec.port = server->port();
        auto c = sim::stream_connection::connect(spec, std::chrono::seconds(10));
        if (!c.ok()) {
            error = "cannot connect: " + c.error;
            return;
        }
        // The client is built on the member, not on c, which ends with the constructor.
        connection = std::move(c.value);
        client = std::make_unique<sim::dragon_client>(connection);
        auto o = code == request_code::open_file ? client->open(mode, "C:\\BENCH.BIN")
                                                 : client->create(mode, "C:\\BENCH.BIN");
        if (!o.ok() || o.value.status != reply_status::done) {
            error = "cannot open the file: " + o.error;
            // Dropping the client makes a failed open look to callers like the earlier failures.
            client.reset();
            return;
        }
        fcb = o.value.fcb;
    }
};

void BM_tcp_block_reads(benchmark::State& state) {
    const auto block = static_cast<std::uint16_t>(state.range(0));
    const int blocks = blocks_per_pass(block);
    const bytes content = pattern(static_cast<std::size_t>(block) * blocks);
    tcp_session s(content, request_code::open_file, access_mode::read);
    if (!s.client) return state.SkipWithError(s.error.c_str());
    sim::data_reply reply;
    // Contents are compared only during the first pass of each call, which keeps the comparison
    // out of the later iterations.
    bool checked = false;
    for (auto _ : state) {
        // Each pass has to rewind, or the second would begin at the end of the file. This round
        // trip is part of the measured time.
        const auto seek = s.client->seek(s.fcb, 0);
        if (!seek.ok() || seek.value != reply_status::done)
            return state.SkipWithError("seek failed");
        for (int i = 0; i < blocks; ++i) {
            const auto r = s.client->read_block_into(s.fcb, block, reply);
            // A short block must stop the run, because the byte count below assumes that each pass
            // moved the whole content.
            if (!r.ok() || reply.status != reply_status::done || reply.data.size() != block)
                return state.SkipWithError(("block read failed: " + r.error).c_str());
            if (!checked && !std::equal(reply.data.begin(), reply.data.end(),
                                        content.begin() + static_cast<std::ptrdiff_t>(i) * block))
                return state.SkipWithError("a block came back wrong");
        }
        checked = true;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(content.size()));
}

void BM_tcp_block_writes(benchmark::State& state) {
    const auto block = static_cast<std::uint16_t>(state.range(0));
    const int blocks = blocks_per_pass(block);
    const bytes content = pattern(static_cast<std::size_t>(block) * blocks);
    // Empty content means no file is written beforehand; the create request makes it.
    tcp_session s({}, request_code::create_file, access_mode::write);
    if (!s.client) return state.SkipWithError(s.error.c_str());
    for (auto _ : state) {
        // Rewinding keeps the file at one pass's size, however many iterations run.
        const auto seek = s.client->seek(s.fcb, 0);
        if (!seek.ok() || seek.value != reply_status::done)
            return state.SkipWithError("seek failed");
        for (int i = 0; i < blocks; ++i) {
            const auto w = s.client->write_block(
                s.fcb, std::span(content).subspan(static_cast<std::size_t>(i) * block, block));
            // The server's reported count must match too, so a partly written block is not counted
            // as a full one.
            if (!w.ok() || w.value.status != reply_status::done || w.value.count != block)
                return state.SkipWithError(("block write failed: " + w.error).c_str());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(content.size()));
}

// Wall time: the server's work happens in another process.
BENCHMARK(BM_tcp_block_reads)->Arg(4096)->Arg(65535)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_tcp_block_writes)->Arg(4096)->Arg(65535)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace mk

BENCHMARK_MAIN();
