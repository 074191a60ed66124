// Opening links by --link spec: the wiring of drivers and back-ends, and the
// one-line errors a user sees for specs that cannot work.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/io.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/link_factory.hpp"
#include "link/stream/stream_endpoint.hpp"
#include "temp_dir.hpp"

namespace mk {
namespace {

// The rows fail at different depths, some while the spec is taken apart and some when the device
// or socket is opened. Either way the caller must get no link and an error without a line break.
TEST(link_factory, bad_specs_give_one_line_naming_the_problem) {
    struct row {
        std::string spec;
        std::string error_part;
    };
    // The right error depends on the order of the checks. /dev/null exists but is no terminal,
    // while /dev/ptmx is one, so its rows get as far as the baud rate. Port 0 is refused for tcp:,
    // which needs a real port to connect to, though tcp-listen: takes it to mean any free port.
    const row rows[] = {
        {"bogus:1", "unknown link kind 'bogus'"},
        {"", "unknown link kind"},
        {"tcp-listen:99999", "bad port number '99999'"},
        {"tcp-listen:127.0.0.1:abc", "bad port number 'abc'"},
        {"tcp:localhost", "tcp: needs HOST:PORT"},
        {"tcp:127.0.0.1:0", "bad port number '0'"},
        {"lpt:/dev/parport9", "no such device: /dev/parport9"},
        {"lpt:/dev/null", "/dev/null is not a parallel port device"},
        {"tty:/dev/no_such_tty", "no such device: /dev/no_such_tty"},
        {"tty:/dev/null", "/dev/null is not a terminal device"},
        {"tty:/dev/ptmx:12345", "unsupported baud rate 12345"},
        {"tty:/dev/ptmx:fast", "bad baud rate 'fast'"},
        {"sim:bogus", "unknown Dragon end 'bogus'"},
        {"sim:tcp-listen:abc", "bad port number 'abc'"},
        {"io:weird", "unknown port access 'io:weird'"},
        {"unix:/nonexistent/dir/x.sock", "cannot connect to /nonexistent/dir/x.sock"},
        {"unix-listen:", "bad socket path"},
        {"tcp-listen:x", "(expected 0-65535) in tcp-listen:x (0 picks a free port)"},
        {"pty:extra", "pty takes nothing after it"},
        {"sim:pty:x", "unknown Dragon end 'pty:x'"},
    };
    null_event_pump pump;
    for (const row& r : rows) {
        const link_open_result res = open_link(r.spec, link_driver_kind::lpt, 0x378, pump);
        EXPECT_FALSE(res.link) << r.spec;
        EXPECT_NE(res.error.find(r.error_part), std::string::npos)
            << "spec '" << r.spec << "' gave: " << res.error;
        EXPECT_EQ(res.error.find('\n'), std::string::npos) << r.spec;
    }
}

// Refused port I/O says why as this machine refuses it: a user without the
// permission is told how to get it; a kernel without port I/O is named as the
// cause, since no permission would help.
TEST(link_factory, raw_port_io_refused_says_why_and_what_to_do) {
    // Tries the same four ports the card would use, 0x300 to 0x303, to learn how this machine
    // answers before open_link is asked.
    const bool granted = ::ioperm(0x300, 4, 1) == 0;
    // errno is saved at once because later calls may overwrite it. It has a meaning here just when
    // ioperm failed.
    const int refusal = errno;
    // With the permission granted there is no refusal to test. The ports are given back before the
    // skip, so later tests in this process do not run with access to them.
    if (granted) {
        ::ioperm(0x300, 4, 0);
        GTEST_SKIP() << "this process may do port I/O";
    }
    null_event_pump pump;
    const link_open_result res = open_link("io:", link_driver_kind::ppi, 0x300, pump);
    ASSERT_FALSE(res.link);
    // ENOSYS means the kernel has no such call at all, so advice to run as root would send the
    // user the wrong way.
    if (refusal == ENOSYS) {
        EXPECT_NE(res.error.find("port I/O is not available on this kernel"), std::string::npos)
            << res.error;
        EXPECT_EQ(res.error.find("run as root"), std::string::npos) << res.error;
    } else {
        EXPECT_NE(res.error.find("no permission for port I/O"), std::string::npos) << res.error;
    }
    // mikorda-pio drives an 8255 card, which no printer-port link reaches:
    // the advice is the card's own ports and where their address is set.
    EXPECT_EQ(res.error.find("lpt:"), std::string::npos) << res.error;
    // The range comes from the base address and the card's four registers: 0x300 to 0x300 + 3.
    EXPECT_NE(res.error.find("the 8255 card is looked for at ports 0x300-0x303 (IO Port Base "
                             "Addr in Config, Settings)"),
              std::string::npos)
        << res.error;
    EXPECT_EQ(res.error.find('\n'), std::string::npos) << res.error;
    // mikorda-lpt's own driver on the same ports: the printer port is the way.
    const link_open_result lpt = open_link("io:", link_driver_kind::lpt, 0x378, pump);
    // The refusal is the same, but the advice follows the driver kind: this error must offer the
    // printer-port device and leave out the card.
    ASSERT_FALSE(lpt.link);
    EXPECT_NE(lpt.error.find("--link=lpt:/dev/parport0"), std::string::npos) << lpt.error;
    EXPECT_EQ(lpt.error.find("8255"), std::string::npos) << lpt.error;
}

// /dev/port for the 8255 card: whatever keeps it closed, the advice is the
// card's, never the printer port's.
TEST(link_factory, devport_refused_for_the_8255_card_gives_the_cards_settings) {
    // A base other than 0x300 shows that the range in the message is worked out from the argument:
    // 0x310 gives 0x310-0x313.
    null_event_pump pump;
    const link_open_result res = open_link("io:devport", link_driver_kind::ppi, 0x310, pump);
    // A process that may open /dev/port gets a working link, which leaves no message to check.
    if (res.link) GTEST_SKIP() << "this process may open /dev/port";
    EXPECT_EQ(res.error.find("lpt:"), std::string::npos) << res.error;
    EXPECT_NE(res.error.find("ports 0x310-0x313 (IO Port Base Addr in Config, Settings)"),
              std::string::npos)
        << res.error;
}

TEST(link_factory, busy_tcp_port_is_reported_with_the_way_out) {
    auto taken = stream_endpoint::open("tcp-listen:127.0.0.1:0");
    ASSERT_TRUE(taken.endpoint) << taken.error;
    const std::string port = std::to_string(taken.endpoint->bound_port());
    null_event_pump pump;
    const link_open_result res = open_link("tcp-listen:" + port, link_driver_kind::lpt, 0, pump);
    EXPECT_FALSE(res.link);
    EXPECT_EQ(res.error, "port " + port +
                             " is already in use: another server is running? choose another with "
                             "--link=tcp-listen:PORT");
}

// Follows bytes both ways through a link built from a sim: spec. The test plays the Dragon on a
// Unix socket, while the 8255 driver talks to a simulated card. open_link and SET_PORT_BASE get
// the same 0x300, so the driver's accesses land on the card's ports.
TEST(link_factory, sim_runs_the_programs_driver_at_base_addr_against_a_dragon) {
    const test::temp_dir dir("mk_fac");
    ASSERT_TRUE(dir.ok());
    const std::string path = (dir / "d.sock").string();
    null_event_pump pump;
    link_open_result res = open_link("sim:unix-listen:" + path, link_driver_kind::ppi, 0x300, pump);
    ASSERT_TRUE(res.link) << res.error;
    EXPECT_EQ(res.notice, "listening on " + path);
    link_port& link = *res.link;
    link.SET_PORT_BASE(0x300, 0, 0);
    EXPECT_FALSE(link.connected());

    const int dragon = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address starts as zeros and at most one byte less than the field is copied, so the path
    // always ends in a null.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::connect(dragon, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::write(dragon, "hi", 2), 2);
    bool waiting = false;
    // connect() can succeed before the link has accepted the Dragon, so the status is polled until
    // the first byte shows up. 5000 rounds of 200 microseconds give it at least a second.
    for (int i = 0; i < 5000 && !waiting; ++i) {
        waiting = link.IN_PORT_STATUS() == 1;
        if (!waiting) ::usleep(200);
    }
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(link.connected());
    EXPECT_EQ(link.READ_DATA(), 'h');
    EXPECT_EQ(link.READ_DATA(), 'i');
    link.WRITE_DATA('o');
    link.WRITE_DATA('k');
    // Called for its side effect: the two bytes are held until the driver turns back to input, and
    // this call makes that turn. Without it the poll below would time out.
    link.IN_PORT_STATUS();
    char got[2] = {};
    // Waiting with a limit of 5000 ms keeps a lost reply from blocking the test in read().
    pollfd p{dragon, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_EQ(::read(dragon, got, 2), 2);
    EXPECT_EQ(std::string(got, 2), "ok");
    ::close(dragon);
    // The reference named link is dead after this line. The link goes before the temporary
    // directory that holds its socket.
    res.link.reset();
}

// Just the start of each notice is compared, since the port and the terminal number are picked by
// the system. With no Dragon connected, the status call has to return 0 at once and not wait for
// one.
TEST(link_factory, stream_specs_open_stream_links_with_a_notice) {
    null_event_pump pump;
    const link_open_result tcp = open_link("tcp-listen:0", link_driver_kind::lpt, 0x378, pump);
    ASSERT_TRUE(tcp.link) << tcp.error;
    EXPECT_EQ(tcp.notice.rfind("listening on 127.0.0.1:", 0), 0u) << tcp.notice;
    EXPECT_FALSE(tcp.link->connected());
    EXPECT_EQ(tcp.link->IN_PORT_STATUS(), 0);

    const link_open_result pty = open_link("pty", link_driver_kind::ppi, 0x300, pump);
    ASSERT_TRUE(pty.link) << pty.error;
    EXPECT_EQ(pty.notice.rfind("Dragon link on /dev/pts/", 0), 0u) << pty.notice;
}

} // namespace
} // namespace mk
