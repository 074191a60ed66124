// The choice tables of --link and --ui: how a spec is matched to its row,
// that the command line's help, its checks, the error lines and the
// factories all read the same rows, and the endpoints the stream table makes.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "link/link_choices.hpp"
#include "link/link_factory.hpp"
#include "link/link_spec.hpp"
#include "link/stream/stream_endpoint.hpp"
#include "platform/frontend/frontend_choices.hpp"

namespace mk {
namespace {

parse_outcome parse(std::vector<const char*> args) {
    args.insert(args.begin(), "mikorda-lpt");
    return parse_command_line(program_kind::lpt, static_cast<int>(args.size()), args.data());
}

TEST(link_spec, a_spec_is_matched_by_its_word_and_the_argument_form_the_row_takes) {
    struct row {
        const char* spec;
        const char* name;
        spec_argument use;
        std::optional<std::string> argument; // nullopt: not this row's spec
    };
    const row rows[] = {
        {"pty", "pty", spec_argument::none, ""},
        {"pty:", "pty", spec_argument::none, std::nullopt},
        {"pty:x", "pty", spec_argument::none, std::nullopt},
        {"ptyx", "pty", spec_argument::none, std::nullopt},
        {"io", "io", spec_argument::optional, ""},
        {"io:", "io", spec_argument::optional, ""},
        {"io:devport", "io", spec_argument::optional, "devport"},
        {"lpt", "lpt", spec_argument::required, std::nullopt},
        {"lpt:", "lpt", spec_argument::required, ""},
        {"lpt:/dev/parport1", "lpt", spec_argument::required, "/dev/parport1"},
        // "tcp" is a prefix of "tcp-listen" but not its word.
        {"tcp-listen:6809", "tcp", spec_argument::required, std::nullopt},
        {"tcp:h:1", "tcp", spec_argument::required, "h:1"},
        {"sim:tcp:h:1", "sim", spec_argument::required, "tcp:h:1"},
        {"", "lpt", spec_argument::optional, std::nullopt},
    };
    for (const row& r : rows) {
        const auto got = spec_argument_of(r.spec, r.name, r.use);
        EXPECT_EQ(got.has_value(), r.argument.has_value()) << r.spec << " as " << r.name;
        if (got && r.argument) {
            EXPECT_EQ(std::string(*got), *r.argument) << r.spec;
        }
    }
    EXPECT_EQ(spec_word("tcp-listen:1:2"), "tcp-listen");
    EXPECT_EQ(spec_word("pty"), "pty");
}

TEST(link_choices, every_kind_has_one_row_with_the_stream_endpoints_after_the_drivers) {
    std::vector<std::string> names;
    std::set<std::string> unique;
    for (const link_choice& c : link_choices()) {
        names.emplace_back(c.name);
        unique.emplace(c.name);
        // The usage starts with the word, and shows an argument exactly when one is taken.
        EXPECT_EQ(std::string(c.usage).rfind(std::string(c.name), 0), 0u) << c.usage;
        EXPECT_EQ(c.usage.size() > c.name.size(), c.argument != spec_argument::none) << c.usage;
        EXPECT_FALSE(c.summary.empty()) << c.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"lpt", "io", "sim", "tcp-listen", "tcp",
                                               "unix-listen", "unix", "tty", "pty"}));
    EXPECT_EQ(unique.size(), names.size());
    const auto endpoints = stream_endpoint::choices();
    ASSERT_EQ(endpoints.size(), 6u);
    for (std::size_t i = 0; i < endpoints.size(); ++i)
        EXPECT_EQ(link_choices()[3 + i].usage, endpoints[i].usage);
}

// The help, and the line for a spec of no known kind, list the same usages
// from the table. (The error used to spell the port accesses "io:, io:devport"
// while the help said "io:[raw|devport]"; both now read the table's usage.)
TEST(link_choices, the_help_and_the_unknown_kind_error_list_the_tables_usages) {
    const parse_outcome help = parse({"--help"});
    EXPECT_NE(help.out.find("the link to the Dragon (default lpt:/dev/parport0): "
                            "lpt:/dev/parportN, io:[raw|devport], sim:ENDPOINT, "
                            "tcp-listen:[ADDR:]PORT, tcp:HOST:PORT, unix-listen:PATH, unix:PATH, "
                            "tty:DEVICE[:BAUD], pty"),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find(link_usages(", ")), std::string::npos);

    null_event_pump pump;
    const link_open_result res = open_link("bogus:1", link_driver_kind::lpt, 0x378, pump);
    EXPECT_EQ(res.error, "unknown link kind 'bogus' (expected lpt:/dev/parportN, io:[raw|devport], "
                         "sim:ENDPOINT, tcp-listen:[ADDR:]PORT, tcp:HOST:PORT, unix-listen:PATH, "
                         "unix:PATH, tty:DEVICE[:BAUD] or pty)");
}

// A known word written the wrong way is named as known, with its usage.
TEST(link_choices, a_known_word_written_the_wrong_way_is_told_how_to_write_it) {
    struct row {
        const char* spec;
        const char* error;
    };
    const row rows[] = {
        {"lpt", "lpt needs something after it: --link=lpt:/dev/parportN"},
        {"tcp-listen", "tcp-listen needs something after it: --link=tcp-listen:[ADDR:]PORT"},
        {"sim", "sim needs something after it: --link=sim:ENDPOINT"},
        {"tty", "tty needs something after it: --link=tty:DEVICE[:BAUD]"},
        {"pty:", "pty takes nothing after it: --link=pty makes a new pseudo-terminal and prints "
                 "its name"},
        {"pty:extra", "pty takes nothing after it: --link=pty makes a new pseudo-terminal and "
                      "prints its name"},
        {"sim:tcp-listen", "unknown Dragon end 'tcp-listen' for sim: (expected e.g. "
                           "sim:tcp-listen:6809 or sim:unix-listen:PATH)"},
        {"io:weird", "unknown port access 'io:weird' (expected io:, io:raw or io:devport)"},
    };
    null_event_pump pump;
    for (const row& r : rows) {
        const link_open_result res = open_link(r.spec, link_driver_kind::lpt, 0x378, pump);
        EXPECT_FALSE(res.link) << r.spec;
        EXPECT_EQ(res.error, r.error) << r.spec;
    }
}

// Every row is reached by the factory: a spec in its form never comes back
// as an unknown kind, whether or not this machine can open it.
TEST(link_choices, the_factory_opens_every_row_by_its_spec) {
    null_event_pump pump;
    for (const link_choice& c : link_choices()) {
        std::string spec(c.name);
        if (c.argument == spec_argument::required) spec += ':';
        if (c.name == "lpt") spec += "/dev/parport9"; // never a real printer port
        const link_open_result res = open_link(spec, link_driver_kind::ppi, 0x300, pump);
        EXPECT_TRUE(res.link || !res.error.empty()) << spec;
        EXPECT_EQ(res.error.find("unknown link kind"), std::string::npos) << spec << res.error;
        EXPECT_EQ(res.error.find("after it"), std::string::npos) << spec << res.error;
    }
}

TEST(stream_endpoint_choices, specs_are_endpoints_only_in_the_form_their_kind_takes) {
    for (const char* spec :
         {"tcp-listen:0", "tcp:h:1", "unix-listen:/x", "unix:/x", "tty:/dev/x", "tty:", "pty"})
        EXPECT_TRUE(stream_endpoint::is_endpoint_spec(spec)) << spec;
    for (const char* spec : {"tcp-listen", "tcp", "pty:", "pty:x", "ptyx", "lpt:/dev/parport0",
                             "io:", "sim:pty", "", "udp:1"})
        EXPECT_FALSE(stream_endpoint::is_endpoint_spec(spec)) << spec;
    const auto opened = stream_endpoint::open("udp:1");
    EXPECT_FALSE(opened.endpoint);
    EXPECT_EQ(opened.error,
              "unknown link endpoint 'udp:1' (expected tcp-listen:, tcp:, unix-listen:, unix:, "
              "tty: or pty)");
}

// An adopted socket loses its peer; an adopted terminal has none to lose and
// stays open whatever happens.
TEST(stream_endpoint_choices, adopted_descriptors_behave_as_their_kind) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    auto socket = stream_endpoint::adopt(pair[0]);
    EXPECT_EQ(socket->name(), "fd " + std::to_string(pair[0]));
    EXPECT_TRUE(socket->connected());
    ::close(pair[1]);
    EXPECT_TRUE(socket->peer_hung_up());
    std::uint8_t byte = 0;
    EXPECT_EQ(socket->read_some(&byte, 1), -1);
    EXPECT_FALSE(socket->connected());

    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    auto terminal = stream_endpoint::adopt(master);
    EXPECT_TRUE(terminal->connected());
    EXPECT_EQ(terminal->read_some(&byte, 1), 0); // nothing there: no error, no loss
    terminal->drop_connection();
    EXPECT_TRUE(terminal->connected());
    EXPECT_FALSE(terminal->peer_hung_up());
    EXPECT_EQ(terminal->bound_port(), 0);
    ::close(slave);
}

TEST(frontend_choices, the_command_line_takes_and_lists_exactly_the_tables_front_ends) {
    const parse_outcome help = parse({"--help"});
    EXPECT_NE(help.out.find("terminal, window (a desktop window; Alt+Enter: full screen) or "
                            "headless (default: terminal when stdout is one)"),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find(frontend_usages(" or ")), std::string::npos);
    for (const frontend_choice& c : frontend_choices()) {
        const std::string option = "--ui=" + std::string(c.name);
        const parse_outcome o = parse({option.c_str()});
        ASSERT_TRUE(o.options) << option << ": " << o.error;
        EXPECT_EQ(o.options->ui, c.kind) << option;
        EXPECT_EQ(&frontend_of(c.kind), &c) << c.name;
        EXPECT_EQ(find_frontend(c.name), &c) << c.name;
    }
    EXPECT_EQ(find_frontend("window3"), nullptr);
    EXPECT_EQ(parse({"--ui=window3"}).exit_status, 2);
}

TEST(frontend_choices, headless_opens_without_a_display) {
    std::string why;
    const auto front = frontend_of(frontend_kind::headless).open(frontend_options{}, why);
    EXPECT_TRUE(front);
    EXPECT_TRUE(why.empty()) << why;
}

} // namespace
} // namespace mk
