// Host paths of the command line anchored at the start directory, so they
// mean what they meant where the program was started after it moves to C:.
#include <gtest/gtest.h>

#include <string>

#include "app/start_paths.hpp"

namespace mk {
namespace {

TEST(start_paths, link_specs_get_their_host_paths_made_absolute) {
    struct spec_case {
        const char* spec;
        const char* expected;
    };
    const spec_case cases[] = {
        {"unix-listen:rel.sock", "unix-listen:/start/here/rel.sock"},
        {"unix:sub/d.sock", "unix:/start/here/sub/d.sock"},
        {"sim:unix-listen:rel.sock", "sim:unix-listen:/start/here/rel.sock"},
        {"tty:ttyFAKE:9600", "tty:/start/here/ttyFAKE:9600"},
        {"lpt:parport", "lpt:/start/here/parport"},
        {"unix-listen:/abs/d.sock", "unix-listen:/abs/d.sock"},
        {"tty:/dev/ttyUSB0", "tty:/dev/ttyUSB0"},
        {"tcp-listen:127.0.0.1:6809", "tcp-listen:127.0.0.1:6809"},
        {"sim:tcp-listen:6809", "sim:tcp-listen:6809"},
        {"pty", "pty"},
        {"io:", "io:"},
        {"", ""},
        {"unix-listen:", "unix-listen:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(link_spec_from("/start/here", c.spec), c.expected) << c.spec;
}

TEST(start_paths, every_host_path_of_the_command_line_is_anchored) {
    command_line options;
    options.trace_file = "t.log";
    options.link = "unix-listen:rel.sock";
    options.drives['D'] = "data";
    options.drives['E'] = "/srv/e";
    options.coms[1] = "ttyFAKE";
    const command_line out = with_start_paths(options, "/start/");
    EXPECT_EQ(out.trace_file, "/start/t.log");
    EXPECT_EQ(out.link, "unix-listen:/start/rel.sock");
    EXPECT_EQ(out.drives.at('D'), "/start/data");
    EXPECT_EQ(out.drives.at('E'), "/srv/e");
    EXPECT_EQ(out.coms.at(1), "/start/ttyFAKE");
    // Paths the shell did not expand, and no start directory at all, stay.
    EXPECT_EQ(absolute_from("/start", "~/x"), "~/x");
    EXPECT_EQ(absolute_from("", "t.log"), "t.log");
}

} // namespace
} // namespace mk
