// The file service's write-through promise, run for real on both programs
// over a stream link and over the simulated parallel cable, with blocks of
// the largest size (which a stream link reads straight into the block): a
// block the Dragon was told is written is in the file even when the server
// is killed right after the reply; a block whose Dragon hangs up half-way
// through its data writes nothing, and the next Dragon is served.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <span>
#include <vector>

#include "dragon_sim/dragon_client.hpp"
#include "e2e_support.hpp"

namespace mk::e2e {
namespace {

constexpr auto start_timeout = 10s;
constexpr auto exit_timeout = 3s;
constexpr std::size_t block = 65535;
using bytes = std::vector<std::uint8_t>;

const link_case link_cases[] = {
    {"lpt_stream", MIKORDA_LPT_BIN, "tcp-listen:127.0.0.1:0", true},
    {"pio_stream", MIKORDA_PIO_BIN, "tcp-listen:127.0.0.1:0", true},
    {"lpt_cable", MIKORDA_LPT_BIN, "sim:tcp-listen:127.0.0.1:0", false},
};

bytes filled(std::size_t n, std::uint8_t seed) {
    bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return b;
}

class file_write_through_e2e : public traced_server_test {
  protected:
    // How many times the trace shows text.
    std::size_t trace_count(const std::string& text) const {
        const std::string s = trace_text();
        std::size_t n = 0;
        for (auto at = s.find(text); at != std::string::npos; at = s.find(text, at + 1))
            ++n;
        return n;
    }
};

TEST_P(file_write_through_e2e, an_answered_block_survives_kill_9_and_a_cut_off_one_writes_nothing) {
    const std::string endpoint = start();
    ASSERT_FALSE(endpoint.empty());
    const bytes first = filled(block, 0x11), cut = filled(block, 0x5C), last = filled(block, 0xA3);
    {
        dragon d(endpoint);
        ASSERT_TRUE(d.ok()) << d.error;
        const auto f = d.client->create(access_mode::update, "C:\\WT.BIN");
        ASSERT_TRUE(f.ok()) << f.error;
        ASSERT_EQ(f.value.status, reply_status::done);
        const auto w = d.client->write_block(f.value.fcb, first);
        ASSERT_TRUE(w.ok()) << w.error;
        ASSERT_EQ(w.value.status, reply_status::done);
        ASSERT_EQ(w.value.count, block);
        // The next block's request with 40000 of its 65535 bytes, then the
        // Dragon hangs up while the server waits for the rest.
        const std::uint8_t params[] = {f.value.fcb, 0xFF, 0xFF};
        ASSERT_TRUE(d.client
                        ->send_packet(request_code::write_block, params,
                                      std::span<const std::uint8_t>(cut).first(40000))
                        .ok());
        ASSERT_TRUE(
            wait_until([&] { return trace_count("packet  17 write block") == 2; }, start_timeout))
            << "the cut-off write never reached the file service";
    }
    dragon next(endpoint);
    ASSERT_TRUE(next.ok()) << next.error;
    const auto f = next.client->open(access_mode::update, "C:\\WT.BIN");
    ASSERT_TRUE(f.ok()) << f.error;
    ASSERT_EQ(f.value.status, reply_status::done);
    const auto size = next.client->file_size(f.value.fcb);
    ASSERT_TRUE(size.ok()) << size.error;
    EXPECT_EQ(size.value.value, block) << "the cut-off block wrote something";
    EXPECT_EQ(read_file(home() / "WT.BIN"), first);

    const auto s = next.client->seek(f.value.fcb, block);
    ASSERT_TRUE(s.ok()) << s.error;
    const auto w = next.client->write_block(f.value.fcb, last);
    ASSERT_TRUE(w.ok()) << w.error;
    ASSERT_EQ(w.value.status, reply_status::done);
    ASSERT_TRUE(server().send_signal(SIGKILL));
    const auto e = server().wait_exit(exit_timeout);
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->signalled);
    bytes both = first;
    both.insert(both.end(), last.begin(), last.end());
    EXPECT_EQ(read_file(home() / "WT.BIN"), both) << "an answered block was lost";
}

INSTANTIATE_TEST_SUITE_P(links, file_write_through_e2e, ::testing::ValuesIn(link_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mk::e2e
