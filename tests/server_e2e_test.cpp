// The server programs run for real, headless, against a virtual Dragon: the
// disks over each kind of link, durability across kill -9, clean ends on
// termination signals from any wait, Dragons that vanish mid-packet, the
// command runner and its refusal, start-up mistakes, and replies leaving in
// one system call.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/io.h>
#include <sys/ioctl.h>

#include <array>
#include <memory>
#include <sstream>

#include "dragon_sim/dragon_client.hpp"
#include "dragon_sim/drawing_session.hpp"
#include "e2e_support.hpp"

namespace mk::e2e {
namespace {

using bytes = std::vector<std::uint8_t>;

constexpr std::size_t sector_size = 256;
constexpr const char* lpt_program = MIKORDA_LPT_BIN;
constexpr const char* pio_program = MIKORDA_PIO_BIN;

// Generous bounds: they only matter when something is broken.
constexpr auto start_timeout = 10s;
constexpr auto exit_timeout = 3s;

bytes pattern(std::uint8_t seed) {
    bytes b(sector_size);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

// A fresh home (drive C:) per test, and the server programs started in it.
class server_e2e : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root_.ok());
        home_ = root_.path() / "home";
        fs::create_directories(home_);
    }

    const fs::path& home() const { return home_; }
    fs::path image(int drive = 0) const {
        return home_ / "mi_korda" / ("HDISK" + std::to_string(drive) + ".BIN");
    }

    // Starts program headless and without banner; cwd empty means home.
    server_process& start(const std::string& program, std::vector<std::string> args,
                          fs::path cwd = {}) {
        args.insert(args.begin(), {"--ui=headless", "--no-banner"});
        spawn_options o{program, std::move(args), home_, std::move(cwd),
                        root_.path() / ("server" + std::to_string(servers_.size()) + ".err")};
        servers_.push_back(std::make_unique<server_process>(std::move(o)));
        return *servers_.back();
    }

    // Starts program listening on a loopback port the kernel picks (spec is
    // "tcp-listen:127.0.0.1:0" or "sim:tcp-listen:127.0.0.1:0") and returns
    // the Dragon's endpoint, "tcp:127.0.0.1:PORT"; empty if it never listened.
    std::string start_listening(const std::string& program, std::vector<std::string> args = {},
                                const std::string& spec = "tcp-listen:127.0.0.1:0",
                                fs::path cwd = {}) {
        args.push_back("--link=" + spec);
        server_process& s = start(program, std::move(args), std::move(cwd));
        if (!s.started()) {
            ADD_FAILURE() << s.spawn_error();
            return {};
        }
        return tcp_endpoint_of(s, start_timeout);
    }

    server_process& server() { return *servers_.back(); }

    // Ends the server with SIGTERM and expects a clean exit.
    void stop_server() { stop_cleanly(server(), exit_timeout); }

  private:
    temp_dir root_;
    fs::path home_;
    std::vector<std::unique_ptr<server_process>> servers_;
};

// The sector's bytes as the image file holds them at LSN x 256.
bytes image_sector(const fs::path& image, std::uint32_t lsn) {
    const bytes file = read_file(image);
    const std::size_t at = static_cast<std::size_t>(lsn) * sector_size;
    if (file.size() < at + sector_size) return {};
    return bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                 file.begin() + static_cast<std::ptrdiff_t>(at + sector_size));
}

// A descriptor closed at the end of its scope.
struct scoped_fd {
    int fd = -1;
    explicit scoped_fd(int f) : fd(f) {}
    ~scoped_fd() {
        if (fd >= 0) ::close(fd);
    }
    scoped_fd(const scoped_fd&) = delete;
    scoped_fd& operator=(const scoped_fd&) = delete;
};

// Sends a write-sector packet with only half its data, then hangs up.
void abandon_half_write(const std::string& endpoint, std::uint32_t lsn) {
    auto c = connect_dragon(endpoint);
    ASSERT_TRUE(c.ok()) << c.error;
    bytes packet = {0xAA,
                    0xFF,
                    0xFF,
                    request_code::write_sector,
                    5,
                    0,
                    static_cast<std::uint8_t>(lsn >> 24),
                    static_cast<std::uint8_t>(lsn >> 16),
                    static_cast<std::uint8_t>(lsn >> 8),
                    static_cast<std::uint8_t>(lsn)};
    packet.insert(packet.end(), sector_size / 2, 0x5A);
    ASSERT_TRUE(c.value.write_all(packet, sim::sim_clock::now() + 5s).ok());
    c.value.close();
}

// A full exchange with a Dragon: clock, query, a sector written and read back.
void expect_served(dragon& d, std::uint32_t lsn, const bytes& data) {
    const auto w = d.client->write_sector(0, lsn, data);
    ASSERT_TRUE(w.ok()) << w.error;
    EXPECT_EQ(w.value, reply_status::done);
    const auto r = d.client->read_sector(0, lsn, sector_size);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.value.status, reply_status::done);
    EXPECT_EQ(r.value.data, data);
    const auto clock = d.client->read_clock();
    ASSERT_TRUE(clock.ok()) << clock.error;
    EXPECT_GE(clock.value.month, 1);
    EXPECT_LE(clock.value.month, 12);
    EXPECT_LE(clock.value.hours, 23);
    const auto q = d.client->query(request_code::query_48);
    ASSERT_TRUE(q.ok()) << q.error;
    EXPECT_EQ(q.value, (std::array<std::uint8_t, 2>{0x01, 0x01}));
}

// ---------------------------------------------------------------------------

TEST_F(server_e2e, tcp_sector_write_reads_back_and_lands_in_image) {
    const std::string endpoint = start_listening(lpt_program);
    ASSERT_FALSE(endpoint.empty());
    dragon d(endpoint);
    ASSERT_TRUE(d.ok()) << d.error;

    const bytes data = pattern(0x31);
    const auto w = d.client->write_sector(0, 9, data);
    ASSERT_TRUE(w.ok()) << w.error;
    EXPECT_EQ(w.value, reply_status::done);
    const auto r = d.client->read_sector(0, 9, sector_size);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.value.status, reply_status::done);
    EXPECT_EQ(r.value.data, data);
    // The hole in front of the written sector reads as zeros.
    const auto hole = d.client->read_sector(0, 3, sector_size);
    ASSERT_TRUE(hole.ok()) << hole.error;
    EXPECT_EQ(hole.value.data, bytes(sector_size, 0));

    EXPECT_EQ(fs::file_size(image()), 10 * sector_size);
    EXPECT_EQ(image_sector(image(), 9), data);
    stop_server();
}

// dragon-sim's picture in both 640x480 modes, read back pixel by pixel from
// the headless server; then requests no Dragon should send (coordinates and
// radii at the 16-bit limit, refused modes, short packets) leave it in step.
TEST_F(server_e2e, graphics_pictures_read_back_and_bad_requests_stay_in_step) {
    const std::string endpoint = start_listening(lpt_program);
    ASSERT_FALSE(endpoint.empty());
    dragon d(endpoint);
    ASSERT_TRUE(d.ok()) << d.error;
    for (std::uint8_t mode : {21, 20}) {
        std::ostringstream log;
        sim::drawing_session drawing(*d.client, log, {mode, 0});
        const auto r = drawing.run();
        EXPECT_TRUE(r.ok()) << "mode " << int(mode) << ": " << r.error;
    }
    const bytes odd = {
        0xAA, 0xFF, 0xFF, 0, 1, 21,                                       // mode 21
        0xAA, 0xFF, 0xFF, 6, 7, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFE, 0xFE, // the largest circle
        0xAA, 0xFF, 0xFF, 5, 9, 0,    0,    0xFF, 0xFE, 0xFF, 0xFE, 0,    0, 3, // lines far off
        0xAA, 0xFF, 0xFF, 0, 1, 0x80,                                           // a refused mode
        0xAA, 0xFF, 0xFF, 3, 2, 0,    1,                                        // a short point
        0xAA, 0xFF, 0xFF, 6, 0,                                                 // a bare circle
    };
    ASSERT_TRUE(d.link.write_all(odd, sim::sim_clock::now() + 5s).ok());
    const auto px = d.client->read_pixel(0, 0);
    ASSERT_TRUE(px.ok()) << px.error;
    EXPECT_EQ(px.value, 0) << "graphics is off after the refused mode";
    const auto q = d.client->query(request_code::query_48);
    ASSERT_TRUE(q.ok()) << q.error;
    EXPECT_EQ(q.value, (std::array<std::uint8_t, 2>{0x01, 0x01}));
    stop_server();
}

TEST_F(server_e2e, written_sector_survives_kill_9) {
    const std::string endpoint = start_listening(lpt_program);
    ASSERT_FALSE(endpoint.empty());
    dragon d(endpoint);
    ASSERT_TRUE(d.ok()) << d.error;

    const bytes data = pattern(0xC4);
    const auto w = d.client->write_sector(0, 256, data); // byte offset 65536
    ASSERT_TRUE(w.ok()) << w.error;
    ASSERT_EQ(w.value, reply_status::done);
    ASSERT_TRUE(server().send_signal(SIGKILL));
    const auto e = server().wait_exit(exit_timeout);
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->signalled);
    EXPECT_EQ(image_sector(image(), 256), data);
}

// Termination signals while the server waits inside a packet for bytes that
// never come.
struct signal_case {
    const char* name;
    int number;
};
void PrintTo(const signal_case& c, std::ostream* os) {
    *os << c.name;
}

class server_e2e_signal : public server_e2e, public ::testing::WithParamInterface<signal_case> {};

TEST_P(server_e2e_signal, ends_cleanly_while_waiting_mid_packet) {
    const fs::path trace = home() / "trace.log";
    const std::string endpoint = start_listening(lpt_program, {"--trace=" + trace.string()});
    ASSERT_FALSE(endpoint.empty());
    auto c = connect_dragon(endpoint);
    ASSERT_TRUE(c.ok()) << c.error;
    const bytes partial = {0xAA, 0xFF, 0xFF, request_code::read_sector, 5, 0x00};
    ASSERT_TRUE(c.value.write_all(partial, sim::sim_clock::now() + 5s).ok());
    // The trace says when the packet's header is read and its parameters awaited.
    const auto header_read = [&] {
        const bytes log = read_file(trace);
        return std::string(log.begin(), log.end()).find("header  23 read sector") !=
               std::string::npos;
    };
    ASSERT_TRUE(wait_until(header_read, start_timeout)) << server().stderr_text();
    ASSERT_TRUE(server().running()) << server().stderr_text();

    ASSERT_TRUE(server().send_signal(GetParam().number));
    const auto e = server().wait_exit(exit_timeout);
    ASSERT_TRUE(e.has_value()) << GetParam().name << ": still running after "
                               << exit_timeout.count() << " s";
    EXPECT_TRUE(e->exited_with(0)) << e->text();
}

const signal_case signal_cases[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
INSTANTIATE_TEST_SUITE_P(signals, server_e2e_signal, ::testing::ValuesIn(signal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(server_e2e, disconnect_mid_packet_drops_it_and_serves_next_dragon) {
    const std::string endpoint = start_listening(lpt_program);
    ASSERT_FALSE(endpoint.empty());
    abandon_half_write(endpoint, 2);

    // The next Dragon's request would be taken as the rest of the sector if
    // the reader had not started again in plain text.
    dragon d(endpoint);
    ASSERT_TRUE(d.ok()) << d.error;
    const auto clock = d.client->read_clock();
    ASSERT_TRUE(clock.ok()) << clock.error;
    EXPECT_GE(clock.value.day, 1);
    const auto r = d.client->read_sector(0, 2, sector_size);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.value.status, reply_status::done);
    EXPECT_EQ(r.value.data, bytes(sector_size, 0));
    EXPECT_EQ(fs::file_size(image()), 0u) << "the cut-off write reached the image";
    expect_served(d, 1, pattern(0x77));
    stop_server();
}

// A terminal that goes away ends the program cleanly, even when it is not
// the program's controlling terminal (so no SIGHUP comes).
TEST_F(server_e2e, a_lost_terminal_ends_the_program) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const fs::path slave_path = ttyname(slave);
    ::close(slave);
    ::fcntl(master, F_SETFD, FD_CLOEXEC); // the server must not hold the terminal's far end
    winsize ws{30, 100, 0, 0};
    ::ioctl(master, TIOCSWINSZ, &ws);
    spawn_options o;
    o.program = lpt_program;
    o.args = {"--link=tcp-listen:127.0.0.1:0", "--no-banner", "--ui=terminal"};
    o.home = home();
    o.stderr_file = home() / "stderr.txt";
    o.terminal = slave_path;
    server_process p(o);
    ASSERT_TRUE(p.started()) << p.spawn_error();
    // Read what it draws until the ready line is on the screen.
    std::string shown;
    ASSERT_TRUE(wait_until(
        [&] {
            pollfd pfd{master, POLLIN, 0};
            char buf[4096];
            while (::poll(&pfd, 1, 0) == 1) {
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n <= 0) break;
                shown.append(buf, static_cast<std::size_t>(n));
            }
            return shown.find("Ready.") != std::string::npos;
        },
        10s))
        << p.stderr_text();
    ::close(master);
    const auto e = p.wait_exit(exit_timeout);
    ASSERT_TRUE(e.has_value()) << "still running " << exit_timeout.count()
                               << " s after its terminal went away";
    EXPECT_TRUE(e->exited_with(0)) << e->text() << "\n" << p.stderr_text();
}

// ---------------------------------------------------------------------------
// Request 21. The server starts in a subdirectory of drive C:, which becomes
// the current DOS directory, so commands run there.

TEST_F(server_e2e, command_runs_in_current_dos_directory) {
    const fs::path work = home() / "work";
    fs::create_directories(work);
    const std::string endpoint = start_listening(lpt_program, {}, "tcp-listen:127.0.0.1:0", work);
    ASSERT_FALSE(endpoint.empty());
    dragon d(endpoint);
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_TRUE(d.client->run_command("touch ran.txt").ok());
    // Commands run to their end before the next request is read.
    ASSERT_TRUE(d.client->query().ok());
    EXPECT_TRUE(fs::exists(work / "ran.txt"));
    EXPECT_FALSE(fs::exists(home() / "ran.txt"));
    stop_server();
}

TEST_F(server_e2e, no_commands_refuses_command_and_stays_in_step) {
    const std::string endpoint = start_listening(lpt_program, {"--no-commands"});
    ASSERT_FALSE(endpoint.empty());
    dragon d(endpoint);
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_TRUE(d.client->run_command("touch ran.txt").ok());
    const auto q = d.client->query();
    ASSERT_TRUE(q.ok()) << q.error;
    EXPECT_EQ(q.value, (std::array<std::uint8_t, 2>{0x01, 0x01}));
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(home(), ec))
        EXPECT_NE(entry.path().filename(), "ran.txt") << entry.path();
    stop_server();
}

TEST_F(server_e2e, long_command_does_not_delay_sigterm) {
    const std::string endpoint = start_listening(lpt_program);
    ASSERT_FALSE(endpoint.empty());
    dragon d(endpoint);
    ASSERT_TRUE(d.ok()) << d.error;
    // Far longer than the exit bound, so waiting for it would fail the test.
    ASSERT_TRUE(d.client->run_command("touch started.txt; sleep 20; touch late.txt").ok());
    ASSERT_TRUE(wait_until([&] { return fs::exists(home() / "started.txt"); }, start_timeout))
        << "the command never started";
    stop_server();
    EXPECT_FALSE(fs::exists(home() / "late.txt"));
}

// ---------------------------------------------------------------------------
// Start-up mistakes: exit status 2 and one line on stderr naming the problem.

struct bad_start {
    const char* name;
    const char* program;
    std::vector<std::string> args;  // "{PORT}" stands for a port the test holds busy
    std::vector<std::string> named; // what the line must mention
};

void PrintTo(const bad_start& c, std::ostream* os) {
    *os << c.name;
}

class server_e2e_bad_start : public server_e2e, public ::testing::WithParamInterface<bad_start> {};

TEST_P(server_e2e_bad_start, exits_2_with_one_line_naming_the_problem) {
    const bad_start& c = GetParam();
    if (std::string(c.name) == "no_port_io_permission" && ::ioperm(0x310, 4, 1) == 0) {
        ::ioperm(0x310, 4, 0);
        GTEST_SKIP() << "this machine grants port I/O, so io: would open";
    }
    busy_port busy;
    ASSERT_NE(busy.port(), 0);
    const std::string port = std::to_string(busy.port());
    auto fill = [&](std::string s) {
        if (const auto at = s.find("{PORT}"); at != std::string::npos) s.replace(at, 6, port);
        return s;
    };
    std::vector<std::string> args;
    for (const auto& a : c.args)
        args.push_back(fill(a));
    server_process& s = start(c.program, args);
    ASSERT_TRUE(s.started()) << s.spawn_error();
    const auto e = s.wait_exit(start_timeout);
    ASSERT_TRUE(e.has_value()) << "still running";
    EXPECT_TRUE(e->exited_with(2)) << e->text();

    const std::string err = s.stderr_text();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(err.ends_with("\n")) << err;
    const std::string prefix = fs::path(c.program).filename().string() + ": ";
    EXPECT_TRUE(err.starts_with(prefix)) << err;
    for (const auto& word : c.named)
        EXPECT_NE(err.find(fill(word)), std::string::npos)
            << "no '" << fill(word) << "' in: " << err;
}

const bad_start bad_starts[] = {
    {"unknown_option", lpt_program, {"--frobnicate"}, {"--frobnicate"}},
    {"missing_parport", lpt_program, {"--link=lpt:/dev/parport9"}, {"/dev/parport9"}},
    {"port_in_use", lpt_program, {"--link=tcp-listen:127.0.0.1:{PORT}"}, {"{PORT}", "in use"}},
    {"no_port_io_permission", pio_program, {"--link=io:"}, {"port I/O"}},
    {"unknown_link_kind", lpt_program, {"--link=bogus:x"}, {"bogus"}},
    {"missing_drive_directory",
     lpt_program,
     {"--drive", "Q:/nonexistent"},
     {"Q:/nonexistent", "no such directory"}},
};

INSTANTIATE_TEST_SUITE_P(mistakes, server_e2e_bad_start, ::testing::ValuesIn(bad_starts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The register-level drivers end to end over the simulated cable.

struct program_case {
    const char* name;
    const char* path;
};
void PrintTo(const program_case& c, std::ostream* os) {
    *os << c.name;
}

class server_e2e_sim : public server_e2e, public ::testing::WithParamInterface<program_case> {};

TEST_P(server_e2e_sim, driver_serves_requests_and_survives_a_vanished_dragon) {
    const std::string endpoint = start_listening(GetParam().path, {}, "sim:tcp-listen:127.0.0.1:0");
    ASSERT_FALSE(endpoint.empty());
    const bytes first = pattern(0x10);
    {
        dragon d(endpoint);
        ASSERT_TRUE(d.ok()) << d.error;
        expect_served(d, 4, first);
    }
    abandon_half_write(endpoint, 4);
    dragon next(endpoint);
    ASSERT_TRUE(next.ok()) << next.error;
    const auto r = next.client->read_sector(0, 4, sector_size);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.value.data, first) << "the cut-off write changed the sector";
    expect_served(next, 5, pattern(0x20));
    EXPECT_EQ(image_sector(image(), 4), first);
    EXPECT_EQ(image_sector(image(), 5), pattern(0x20));
    stop_server();
}

const program_case program_cases[] = {{"lpt", lpt_program}, {"pio", pio_program}};
INSTANTIATE_TEST_SUITE_P(programs, server_e2e_sim, ::testing::ValuesIn(program_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The other stream links.

TEST_F(server_e2e, unix_socket_link_serves_a_request) {
    const fs::path socket = home() / "dragon.sock";
    server_process& s = start(lpt_program, {"--link=unix-listen:" + socket.string()});
    ASSERT_TRUE(s.started()) << s.spawn_error();
    dragon d("unix:" + socket.string());
    ASSERT_TRUE(d.ok()) << d.error << "; stderr: " << s.stderr_text();
    const bytes data = pattern(0x5E);
    const auto w = d.client->write_sector(0, 1, data);
    ASSERT_TRUE(w.ok()) << w.error;
    EXPECT_EQ(w.value, reply_status::done);
    EXPECT_EQ(image_sector(image(), 1), data);
    stop_server();
    EXPECT_FALSE(fs::exists(socket)) << "the socket file outlived the server";
}

TEST_F(server_e2e, pty_link_names_its_terminal_and_serves_a_request) {
    server_process& s = start(lpt_program, {"--link=pty"});
    ASSERT_TRUE(s.started()) << s.spawn_error();
    const auto tty = s.wait_for_stderr("mikorda-lpt: Dragon link on ", start_timeout);
    ASSERT_TRUE(tty.has_value()) << s.stderr_text();
    ASSERT_TRUE(tty->starts_with("/dev/")) << *tty;
    dragon d("tty:" + first_word(*tty));
    ASSERT_TRUE(d.ok()) << d.error;
    const auto clock = d.client->read_clock();
    ASSERT_TRUE(clock.ok()) << clock.error;
    EXPECT_GE(clock.value.month, 1);
    EXPECT_LE(clock.value.month, 12);
    stop_server();
}

// ---------------------------------------------------------------------------
// A reply is sent in one system call. On loopback one send arrives as one
// segment, so a recv made as soon as the socket turns readable gets all of
// it; a reply sent in pieces would show up as a short recv. Repeated, since a
// split reply may sometimes be caught whole.

TEST_F(server_e2e, sector_reply_arrives_in_one_recv) {
    const std::string endpoint = start_listening(lpt_program);
    ASSERT_FALSE(endpoint.empty());
    const bytes data = pattern(0x99);
    {
        dragon d(endpoint);
        ASSERT_TRUE(d.ok()) << d.error;
        const auto w = d.client->write_sector(0, 7, data);
        ASSERT_TRUE(w.ok() && w.value == reply_status::done) << w.error;
    }
    const auto port = port_of(endpoint);
    ASSERT_TRUE(port.has_value());
    const scoped_fd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int fd = sock.fd;
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(*port);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    bytes expected = {0xAA, 0xFF, 0xFF, reply_status::done};
    expected.insert(expected.end(), data.begin(), data.end());
    const bytes request = {0xAA, 0xFF, 0xFF, request_code::read_sector, 5, 0, 0, 0, 0, 7};
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1) << "no reply";
        std::array<std::uint8_t, 4096> buf{};
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        ASSERT_EQ(n, static_cast<ssize_t>(expected.size())) << "the reply came in pieces";
        EXPECT_EQ(bytes(buf.begin(), buf.begin() + n), expected);
    }
    stop_server();
}

TEST_F(server_e2e, trace_logs_packets_replies_and_text) {
    const fs::path trace = home() / "trace.txt";
    const std::string endpoint = start_listening(lpt_program, {"--trace=" + trace.string()});
    ASSERT_FALSE(endpoint.empty());
    {
        dragon d(endpoint);
        ASSERT_TRUE(d.ok()) << d.error;
        ASSERT_TRUE(d.client->send_text("hello trace\r\n").ok());
        const auto r = d.client->read_sector(0, 3, sector_size);
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_TRUE(d.client->read_clock().ok());
        ASSERT_TRUE(d.client->send_text("C:\\DRAGON").ok());
    }
    // The Dragon hung up between packets: an ordinary disconnect.
    const auto log_text = [&] {
        const bytes raw = read_file(trace);
        return std::string(raw.begin(), raw.end());
    };
    EXPECT_TRUE(
        wait_until([&] { return log_text().find("link   ") != std::string::npos; }, start_timeout))
        << log_text();
    stop_server();
    const std::string log = log_text();
    for (const char* line : {"text   13 bytes: \"hello trace\\x0D\\x0A\"", "read sector",
                             "drive 0 lsn 3", "reply  23 260 bytes: AA FF FF 00",
                             "read date and time", "reply  33 10 bytes: AA FF FF 06",
                             "text   9 bytes: \"C:\\DRAGON\"\nlink   disconnected\n"})
        EXPECT_NE(log.find(line), std::string::npos) << "no '" << line << "' in:\n" << log;
    EXPECT_EQ(log.find("dropped"), std::string::npos) << log;
}

TEST_F(server_e2e, tcp_client_link_connects_to_a_listening_dragon) {
    const scoped_fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_GE(listener.fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener.fd, 1), 0);
    ASSERT_EQ(::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string port = std::to_string(ntohs(addr.sin_port));
    server_process& s = start(lpt_program, {"--link=tcp:127.0.0.1:" + port});
    ASSERT_TRUE(s.started()) << s.spawn_error();
    pollfd p{listener.fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1) << "the server never connected; " << s.stderr_text();
    const scoped_fd conn(::accept(listener.fd, nullptr, nullptr));
    ASSERT_GE(conn.fd, 0);
    const bytes request = {0xAA, 0xFF, 0xFF, request_code::read_clock, 0};
    ASSERT_EQ(::send(conn.fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    bytes reply;
    while (reply.size() < 10) {
        pollfd q{conn.fd, POLLIN, 0};
        ASSERT_EQ(::poll(&q, 1, 5000), 1) << "no reply";
        std::array<std::uint8_t, 64> buf{};
        const ssize_t n = ::recv(conn.fd, buf.data(), buf.size(), 0);
        ASSERT_GT(n, 0);
        reply.insert(reply.end(), buf.begin(), buf.begin() + n);
    }
    ASSERT_EQ(reply.size(), 10u);
    EXPECT_EQ(bytes(reply.begin(), reply.begin() + 4), (bytes{0xAA, 0xFF, 0xFF, 6}));
    EXPECT_GE(reply[5], 1); // month
    EXPECT_LE(reply[5], 12);
    stop_server();
}

} // namespace
} // namespace mk::e2e
