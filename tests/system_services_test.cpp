// The system services: the clock reply as exact bytes, command lines handed
// to the runner, --no-commands, and the real command runner on /bin/sh.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "fakes/scripted_pump.hpp"
#include "platform/host/posix_command_runner.hpp"
#include "protocol_rig.hpp"

namespace mk {
namespace {

using test::bytes;
using test::packet;
using test::protocol_rig;
using test::raw_packet;
using test::operator+;

// Sends packets to a fresh protocol_rig and compares the reply bytes, the lines its runner fake
// recorded and the text shown. Clock and command exchanges are repeated with the packet cut into
// bursts, and the outcome has to stay the same. The posix_command_runner tests leave the protocol
// out and run real shell lines through run_capturing, which gathers the output and passes the
// status back.
TEST(system_services, clock_reply_bytes) {
    struct row {
        local_date_time now;
        bytes params;
        bytes expected;
    };
    // The year goes out modulo 100: 1999 gives 0x63 (99), 2000 gives 0 and 2126 gives 26. The 0x06
    // counts the six bytes after it. The 1997 row sends three parameters, which must not alter the
    // reply.
    const row rows[] = {
        {{1999, 12, 31, 23, 59, 58},
         {},
         {0xAA, 0xFF, 0xFF, 0x06, 0x63, 0x0C, 0x1F, 0x17, 0x3B, 0x3A}},
        {{2000, 1, 2, 3, 4, 5}, {}, {0xAA, 0xFF, 0xFF, 0x06, 0x00, 1, 2, 3, 4, 5}},
        {{1997, 12, 1, 0, 0, 0}, {9, 9, 9}, {0xAA, 0xFF, 0xFF, 0x06, 97, 12, 1, 0, 0, 0}},
        {{2126, 6, 30, 12, 30, 0}, {}, {0xAA, 0xFF, 0xFF, 0x06, 26, 6, 30, 12, 30, 0}},
    };
    for (const row& r : rows) {
        protocol_rig rig;
        rig.clock.now = r.now;
        EXPECT_EQ(rig.send(raw_packet(33, r.params)), r.expected) << r.now.year;
        EXPECT_TRUE(rig.runner.lines.empty());
        test::expect_same_in_any_bursts("clock " + std::to_string(r.now.year),
                                        raw_packet(33, r.params),
                                        [&](protocol_rig& other) { other.clock.now = r.now; });
    }
}

TEST(system_services, command_line_is_the_parameters_up_to_the_first_zero) {
    struct row {
        bytes params;
        std::string line;
    };
    const row rows[] = {
        {{'l', 's', 0, 'x'}, "ls"},
        {{'d', 'i', 'r'}, "dir"}, // no zero: the whole parameter block
        {{0, 'x'}, ""},
        {{}, ""},
    };
    for (const row& r : rows) {
        protocol_rig rig;
        // Output is given for the empty line too, so those rows prove that an empty line is still
        // run and not dropped.
        rig.runner.output_to_give = "out";
        EXPECT_TRUE(rig.send(raw_packet(21, r.params)).empty()); // request 21 has no reply
        ASSERT_EQ(rig.runner.lines.size(), 1u);
        EXPECT_EQ(rig.runner.lines[0], r.line);
        EXPECT_EQ(rig.command_output, (bytes{'o', 'u', 't'}));
        // The line runs once, whole, however the packet is cut into bursts.
        test::expect_same_in_any_bursts("command " + r.line,
                                        raw_packet(21, r.params) + test::text_bytes("t"), {},
                                        [](protocol_rig& other) {
                                            // Brackets keep the runs apart: one run of "ls" gives
                                            // "[ls]", while "l" and "s" run separately would give
                                            // "[l][s]". An empty line that was run shows as "[]",
                                            // not as nothing.
                                            std::string lines;
                                            for (const std::string& l : other.runner.lines)
                                                lines += "[" + l + "]";
                                            return lines;
                                        });
    }
    // Built from the layout: the line and its zero byte.
    protocol_rig rig;
    rig.send(packet(21, {{"command_string", "dir /w"}}));
    EXPECT_EQ(rig.runner.lines, (std::vector<std::string>{"dir /w"}));
}

// Neither request needs parameters, so no packet is short of its fields; a
// packet shorter than the one before it still brings only its own bytes:
// the command line never runs on into what the earlier packet left.
TEST(system_services, a_shorter_packet_after_a_longer_one_uses_only_its_own_bytes) {
    // Code 40 with nine parameter bytes, "rm -r xy" and a zero; it brings no reply and runs no
    // line. Its text makes stale bytes visible: read on past its three bytes, the later "ls "
    // would become "ls -r xy".
    const bytes earlier = {0xAA, 0xFF, 0xFF, 40, 9, 'r', 'm', ' ', '-', 'r', ' ', 'x', 'y', 0};
    struct short_case {
        const char* what;
        bytes packet; // code, count, parameters
        std::vector<std::string> lines;
        bytes reply;
    };
    const short_case cases[] = {
        {"no parameters: an empty line", {21, 0}, {""}, {}},
        {"three bytes without a zero: just those", {21, 3, 'l', 's', ' '}, {"ls "}, {}},
        {"the clock reply is the clock, not the buffer",
         {33, 0},
         {},
         {0xAA, 0xFF, 0xFF, 0x06, 99, 12, 31, 23, 59, 58}},
    };
    for (const short_case& c : cases) {
        protocol_rig rig;
        rig.clock.now = {1999, 12, 31, 23, 59, 58};
        EXPECT_TRUE(rig.send(earlier).empty()) << c.what;
        bytes in = {0xAA, 0xFF, 0xFF};
        in.insert(in.end(), c.packet.begin(), c.packet.end());
        EXPECT_EQ(rig.send(in), c.reply) << c.what;
        EXPECT_EQ(rig.runner.lines, c.lines) << c.what;
    }
}

TEST(system_services, commands_disabled_runs_nothing) {
    test::rig_options no_commands;
    no_commands.commands_enabled = false;
    protocol_rig rig(no_commands);
    // The refused packet's parameters must still be consumed. Otherwise letters of "rm x" would be
    // taken as text and shown before the k.
    EXPECT_TRUE(rig.send(packet(21, {{"command_string", "rm x"}}) + test::text_bytes("k")).empty());
    EXPECT_TRUE(rig.runner.lines.empty());
    EXPECT_EQ(rig.sink.shown, bytes{'k'}) << "the stream stays in step";
}

// The callback appends each piece to the local string, so the text is whole once run has returned.
// The status goes through the reference because the text takes the return value.
std::string run_capturing(command_runner& runner, const std::string& line, int& status) {
    std::string out;
    status =
        runner.run(line, [&](std::span<const std::uint8_t> b) { out.append(b.begin(), b.end()); });
    return out;
}

TEST(posix_command_runner, captures_output_and_error_with_the_exit_status) {
    null_event_pump pump;
    posix_command_runner runner(pump);
    int status = -2;
    // Both streams land in the one capture, in the order the shell wrote them.
    EXPECT_EQ(run_capturing(runner, "echo hi; echo err >&2; exit 3", status), "hi\nerr\n");
    EXPECT_EQ(status, 3);
    EXPECT_EQ(run_capturing(runner, "cat; echo done", status), "done\n"); // stdin is /dev/null
    EXPECT_EQ(run_capturing(runner, "", status), "");
    EXPECT_EQ(status, 0);
    // Its own process group: the shell leads it.
    const std::string ids = run_capturing(runner, "echo $$ $(cut -d' ' -f5 /proc/$$/stat)", status);
    const std::size_t space = ids.find(' ');
    ASSERT_NE(space, std::string::npos);
    // With a shell of pid 123 the text is "123 123" and a newline. Field 5 of the stat line is the
    // process group, so it equals the pid when the shell leads its group.
    EXPECT_EQ(ids.substr(0, space) + "\n", ids.substr(space + 1));
}

TEST(posix_command_runner, child_gets_default_signals_and_an_empty_mask) {
    sigset_t term, old_mask;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // A blocked mask and an ignored signal both survive fork and exec, so the test sets one of
    // each in itself to see whether the runner resets them for the child.
    pthread_sigmask(SIG_BLOCK, &term, &old_mask);
    struct sigaction ignore {
    }, old_int{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &old_int);

    null_event_pump pump;
    posix_command_runner runner(pump);
    int status = -2;
    // With SIGTERM still blocked the signal would stay pending and the shell would go on to print
    // "survived".
    EXPECT_EQ(run_capturing(runner, "kill -TERM $$; echo survived", status), "");
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(run_capturing(runner, "kill -INT $$; echo survived", status), "");
    EXPECT_EQ(status, 128 + SIGINT);

    // The test process is shared with other tests, so both settings are put back. The checks above
    // are EXPECTs, which let a failing run reach these lines.
    sigaction(SIGINT, &old_int, nullptr);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
}

TEST(posix_command_runner, a_stop_request_ends_the_command) {
    auto pump = test::scripted_pump::stopping_after(3);
    posix_command_runner runner(pump);
    // Starts at 0 because -1 is the result expected of a stopped command.
    int status = 0;
    EXPECT_EQ(run_capturing(runner, "echo started; sleep 30; echo finished", status), "started\n");
    EXPECT_EQ(status, -1);
    // A shell that ignores SIGTERM is killed after the grace period.
    auto pump2 = test::scripted_pump::stopping_after(3);
    posix_command_runner runner2(pump2);
    // The empty trap makes the shell ignore SIGTERM, and the sleep it starts inherits that, so
    // SIGTERM alone would end neither.
    EXPECT_EQ(run_capturing(runner2, "trap '' TERM; sleep 30", status), "");
    EXPECT_EQ(status, -1);
}

} // namespace
} // namespace mk
