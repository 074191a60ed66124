// The programs' command line: defaults, repeated options, and mistakes that
// must end in one line on stderr with exit status 2.
#include <gtest/gtest.h>

#include <vector>

#include "app/command_line.hpp"

namespace mk {
namespace {

// Puts a program name in front, because the parser takes its arguments as main does, with the name
// at index 0. The vector is taken by value, so the insertion changes only this copy.
parse_outcome parse(std::vector<const char*> args, program_kind kind = program_kind::lpt) {
    args.insert(args.begin(), "mikorda-lpt");
    return parse_command_line(kind, static_cast<int>(args.size()), args.data());
}

// Mixes the --name=value and --name value spellings in one command line. Two --drive options with
// different letters both take effect, and a lower-case letter is stored under its capital: d:/srv
// is found at 'D'.
TEST(command_line, options_are_taken) {
    const auto o = parse({"--link=tcp-listen:6809", "--ui=headless", "--drive", "d:/srv", "--drive",
                          "C:/home/x", "--com", "2:/dev/ttyUSB0", "--no-commands", "--no-banner",
                          "--trace=/tmp/t"});
    ASSERT_TRUE(o.options);
    EXPECT_EQ(o.options->link, "tcp-listen:6809");
    EXPECT_EQ(o.options->ui, ui_kind::headless);
    EXPECT_EQ(o.options->drives.at('D'), "/srv");
    EXPECT_EQ(o.options->drives.at('C'), "/home/x");
    EXPECT_EQ(o.options->coms.at(2), "/dev/ttyUSB0");
    EXPECT_TRUE(o.options->no_commands);
    EXPECT_TRUE(o.options->no_banner);
    EXPECT_EQ(o.options->trace_file, "/tmp/t");
}

TEST(command_line, front_ends_and_their_ways_of_drawing_pictures) {
    // The first row leaves --graphics out and the last gives auto; both must come out as
    // auto_detect.
    const struct {
        std::vector<const char*> args;
        ui_kind ui;
        graphics_mode graphics;
    } cases[] = {
        {{"--ui=window"}, ui_kind::window, graphics_mode::auto_detect},
        {{"--ui=terminal", "--graphics=sixel"}, ui_kind::terminal, graphics_mode::sixel},
        {{"--ui", "terminal", "--graphics", "kitty"}, ui_kind::terminal, graphics_mode::kitty},
        {{"--ui=terminal", "--graphics=symbols"}, ui_kind::terminal, graphics_mode::symbols},
        {{"--ui=headless", "--graphics=auto"}, ui_kind::headless, graphics_mode::auto_detect},
    };
    for (const auto& c : cases) {
        const auto o = parse(c.args);
        // Stops the test before an empty options is dereferenced, and prints the parser's own
        // message.
        ASSERT_TRUE(o.options) << c.args[0] << ": " << o.error;
        EXPECT_EQ(o.options->ui, c.ui) << c.args[0];
        EXPECT_EQ(o.options->graphics, c.graphics) << c.args[0];
    }
    const auto help = parse({"--help"});
    EXPECT_NE(help.out.find("Alt+Enter"), std::string::npos) << "the window's own key is named";
}

TEST(command_line, defaults) {
    const auto o = parse({});
    ASSERT_TRUE(o.options);
    // The parser leaves the link empty and the front end unset when neither is given, so a caller
    // can tell that nothing was chosen. The default link depends on the program and comes from
    // default_link.
    EXPECT_TRUE(o.options->link.empty());
    EXPECT_FALSE(o.options->ui);
    EXPECT_EQ(o.options->graphics, graphics_mode::auto_detect);
    EXPECT_STREQ(default_link(program_kind::lpt), "lpt:/dev/parport0");
    EXPECT_STREQ(default_link(program_kind::pio), "io:");
}

TEST(command_line, mistakes_are_one_line_and_status_2) {
    // Among these are an unknown option, unknown values, a drive without its colon, a stray word,
    // and --graphics as the last argument with no value after it.
    const std::vector<std::vector<const char*>> bad = {
        {"--bogus"}, {"--ui=window3"},     {"--drive", "nocolon"}, {"--com", "9:/dev/x"},
        {"extra"},   {"--graphics=iterm"}, {"--graphics"}};
    for (const auto& args : bad) {
        const auto o = parse(args);
        EXPECT_FALSE(o.options) << args[0];
        EXPECT_EQ(o.exit_status, 2) << args[0];
        EXPECT_EQ(o.error.find('\n'), std::string::npos) << o.error;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message begins with the program's name.
        EXPECT_EQ(o.error.rfind("mikorda-lpt: ", 0), 0u) << o.error;
    }
}

// Mistakes that used to be taken for something else: an empty value that
// swallowed the next option, a drive or port given twice.
TEST(command_line, empty_values_and_repeats_are_mistakes_of_their_own) {
    struct mistake {
        std::vector<const char*> args;
        const char* says;
    };
    // In the first two rows the option after the empty value is valid, so the message must blame
    // the empty one. An empty separate argument counts as no value too. C: and c: are the same
    // drive, and the message names the mapping made first.
    const mistake cases[] = {
        {{"--link=", "--ui=headless"}, "--link= needs a value"},
        {{"--trace=", "--link=tcp-listen:6809"}, "--trace= needs a value"},
        {{"--link", ""}, "--link needs a value"},
        {{"--drive", "C:/tmp", "--drive", "c:/var"}, "drive C: is already mapped to /tmp"},
        {{"--com", "1:/dev/ttyS0", "--com", "1:/dev/ttyUSB0"}, "COM1 is already /dev/ttyS0"},
    };
    for (const auto& c : cases) {
        const auto o = parse(c.args);
        EXPECT_FALSE(o.options) << c.says;
        EXPECT_EQ(o.exit_status, 2) << c.says;
        // Looks for a fragment, so the text around it may change while the reason must stay.
        EXPECT_NE(o.error.find(c.says), std::string::npos) << o.error;
        EXPECT_EQ(o.error.find('\n'), std::string::npos) << o.error;
    }
}

TEST(command_line, help_names_the_trace_file_and_the_environment) {
    const auto o = parse({"--help"});
    // Without MIKORDA the user directory is looked in too, as the manual says.
    for (const char* shown :
         {"--trace FILE", "MIKORDA", "mikorda3.cfg", "~/mi_korda/", "--link SPEC"})
        EXPECT_NE(o.out.find(shown), std::string::npos) << shown << " missing from:\n" << o.out;
}

TEST(command_line, help_and_version_exit_0_with_text) {
    for (const char* flag : {"--help", "--version"}) {
        const auto o = parse({flag});
        // Options are empty here just as after a mistake, so only the exit status tells the two
        // apart: 0 for help and version, 2 for an error. The text to show is in out.
        EXPECT_FALSE(o.options);
        EXPECT_EQ(o.exit_status, 0);
        EXPECT_FALSE(o.out.empty());
    }
}

} // namespace
} // namespace mk
