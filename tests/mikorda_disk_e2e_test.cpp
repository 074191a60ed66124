// An image made by mikorda-disk, served by mikorda-lpt to a virtual Dragon
// that reads and writes its sectors as OS-9 would, then read back by
// mikorda-disk: the sectors the Dragon sees are what the tool shows, the
// Dragon's changes are what the tool finds, and while the server holds the
// image the tool refuses to change it, naming the server.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e_support.hpp"
#include "mikorda_disk_support.hpp"
#include "rbf/dir_entry.hpp"
#include "rbf/file_descriptor.hpp"
#include "rbf/id_sector.hpp"

namespace mk::e2e {
namespace {

using bytes = std::vector<std::uint8_t>;
using disk_test::describe;
using disk_test::run_disk;

constexpr std::uint16_t sector_size = 256;

TEST(mikorda_disk_e2e, the_dragon_sees_what_the_tool_made_and_the_tool_sees_what_it_wrote) {
    temp_dir root;
    ASSERT_TRUE(root.ok());
    const fs::path home = root.path() / "home";
    const fs::path user_dir = home / "mi_korda";
    fs::create_directories(user_dir);
    bytes content(600);
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i * 13 + 1);
    std::ofstream(root.path() / "hello", std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()),
               static_cast<std::streamsize>(content.size()));
    auto r = run_disk(root.path(), {"create", user_dir / "HDISK0.BIN", "--size", "1M"});
    ASSERT_EQ(r.status, 0) << describe(r);
    r = run_disk(root.path(), {"put", user_dir / "HDISK0.BIN", "hello", "/HELLO"});
    ASSERT_EQ(r.status, 0) << describe(r);

    server_process server({MIKORDA_LPT_BIN,
                           {"--ui=headless", "--no-banner", "--link=tcp-listen:127.0.0.1:0"},
                           home,
                           {},
                           root.path() / "server.err"});
    ASSERT_TRUE(server.started()) << server.spawn_error();
    const std::string endpoint = tcp_endpoint_of(server);
    ASSERT_FALSE(endpoint.empty());
    dragon d(endpoint);
    ASSERT_TRUE(d.ok()) << d.error;
    auto read = [&](std::uint32_t lsn) {
        auto reply = d.client->read_sector(0, lsn, sector_size);
        EXPECT_TRUE(reply.ok()) << reply.error;
        EXPECT_EQ(reply.value.status, 0);
        return reply.value.data;
    };

    // The Dragon's way to the file: LSN 0, the root's descriptor, its
    // entries, the file's descriptor, its first segment.
    const rbf::id_sector id = rbf::id_sector::decode(read(0));
    EXPECT_EQ(id.total_sectors, 4096u);
    const rbf::file_descriptor root_fd = rbf::file_descriptor::decode(read(id.root_lsn));
    ASSERT_TRUE(root_fd.is_directory());
    ASSERT_FALSE(root_fd.segments.empty());
    const std::uint32_t dir_lsn = root_fd.segments[0].lsn;
    bytes dir = read(dir_lsn);
    const rbf::dir_entry hello = rbf::dir_entry::decode(std::span(dir.data() + 64, 32));
    ASSERT_EQ(hello.name(), "HELLO");
    const rbf::file_descriptor file = rbf::file_descriptor::decode(read(hello.fd_lsn));
    EXPECT_EQ(file.size, content.size());
    ASSERT_FALSE(file.segments.empty());
    bytes seen;
    for (std::uint32_t i = 0; i < 3; ++i) {
        const bytes s = read(file.segments[0].lsn + i);
        seen.insert(seen.end(), s.begin(), s.end());
    }
    seen.resize(content.size());
    EXPECT_EQ(seen, content);
    // The tool's long listing names the same descriptor sector.
    char sector_column[16];
    std::snprintf(sector_column, sizeof sector_column, "%6X", hello.fd_lsn);
    r = run_disk(root.path(), {"ls", user_dir / "HDISK0.BIN", "-l"});
    EXPECT_NE(r.out.find(std::string(sector_column) + "       258     1 HELLO"), std::string::npos)
        << r.out;
    EXPECT_NE(
        r.err.find("is being served by process " + std::to_string(server.pid()) + " (mikorda-lpt)"),
        std::string::npos)
        << r.err;

    // The Dragon changes the file's first sector and renames it.
    const bytes changed(sector_size, 0x5A);
    auto w = d.client->write_sector(0, file.segments[0].lsn, changed);
    ASSERT_TRUE(w.ok() && w.value == 0) << w.error;
    rbf::dir_entry::make("WORLD", hello.fd_lsn).encode(std::span(dir.data() + 64, 32));
    w = d.client->write_sector(0, dir_lsn, dir);
    ASSERT_TRUE(w.ok() && w.value == 0) << w.error;

    // While it is served, the image is not the tool's to change.
    r = run_disk(root.path(), {"rm", user_dir / "HDISK0.BIN", "/WORLD"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is in use by process " + std::to_string(server.pid()) + " (mikorda-lpt)"),
              std::string::npos)
        << r.err;
    stop_cleanly(server);

    r = run_disk(root.path(), {"ls", user_dir / "HDISK0.BIN"});
    EXPECT_EQ(r.out, "WORLD\n");
    EXPECT_EQ(r.err, "") << "no longer served";
    r = run_disk(root.path(), {"get", user_dir / "HDISK0.BIN", "/world", "-"});
    ASSERT_EQ(r.status, 0) << describe(r);
    bytes expected = content;
    std::fill(expected.begin(), expected.begin() + sector_size, 0x5A);
    EXPECT_EQ(bytes(r.out.begin(), r.out.end()), expected);
    r = run_disk(root.path(), {"check", user_dir / "HDISK0.BIN"});
    EXPECT_EQ(r.status, 0) << describe(r);
}

} // namespace
} // namespace mk::e2e
