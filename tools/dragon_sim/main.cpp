// dragon-sim: a virtual Dragon that connects to the server's stream link and
// speaks the link protocol, one command, a script of them, or a demo session.
// Exit status: 0 done, 1 a failed step, time-out or protocol error, 2 bad usage.
#include <CLI/CLI.hpp>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "dragon_sim/dragon_client.hpp"
#include "dragon_sim/endpoint.hpp"
#include "dragon_sim/sim_steps.hpp"
#include "dragon_sim/step_runner.hpp"
#include "dragon_sim/stream_connection.hpp"

namespace {

constexpr const char* program = "dragon-sim";

int usage_error(const std::string& message) {
    const bool points_to_help = message.find("(see --help)") != std::string::npos;
    std::cerr << program << ": " << message << (points_to_help ? "\n" : " (see --help)\n");
    return 2;
}

int failure(const std::string& message) {
    std::cerr << program << ": " << message << '\n';
    return 1;
}

std::chrono::milliseconds to_ms(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0 + 0.5));
}

// The one usage line: the command and its words come after the options.
class sim_formatter final : public CLI::Formatter {
  public:
    std::string make_usage(const CLI::App*, std::string) const override {
        return std::string("Usage: ") + program + " [OPTIONS] COMMAND [ARGS...]\n";
    }
};

// A number of seconds above 0 (or 0 too, when zero_allowed), said plainly.
CLI::Validator seconds_check(bool zero_allowed) {
    return CLI::Validator(
        [zero_allowed](std::string& text) -> std::string {
            double value = 0;
            if (!CLI::detail::lexical_cast(text, value) || value < 0 ||
                (!zero_allowed && value == 0) || value > 86400)
                return "expected a number of seconds, " +
                       std::string(zero_allowed ? "0 or more" : "more than 0") +
                       " (at most 86400), not " + text;
            return {};
        },
        zero_allowed ? "SECONDS>=0" : "SECONDS>0");
}

} // namespace

int main(int argc, char** argv) {
    using namespace mk::sim;
    CLI::App app{"dragon-sim: a virtual Dragon for the Mi-Korda server. It connects to the "
                 "server's stream link and sends text and requests as the Dragon would.",
                 program};
    app.formatter(std::make_shared<sim_formatter>());
    std::string link = default_link;
    int sector_size = 256;
    double timeout_s = 5.0;
    double connect_s = 10.0;
    std::vector<std::string> command;
    app.add_option("--link", link,
                   std::string("where the server listens (default ") + default_link +
                       "): tcp:HOST:PORT, HOST:PORT, PORT, unix:PATH, tty:DEVICE[:BAUD], or a "
                       "pty/socket path");
    app.add_option("--sector-size", sector_size,
                   "bytes per disk sector, as the server is set up (default 256)")
        ->check(CLI::Range(1, 512));
    app.add_option("--timeout", timeout_s,
                   "seconds to wait for each reply (default 5); give more where the PC may "
                   "hold a reply: its banner or a menu waiting for the user, a serial read")
        ->check(seconds_check(false));
    app.add_option("--connect-timeout", connect_s,
                   "seconds to keep trying to connect while the server starts (default 10)")
        ->check(seconds_check(true));
    // The first word that is not a global option starts the command; it and
    // everything after it are the command's own words.
    app.prefix_command();
    app.footer(steps_help() + "\nGlobal options go before COMMAND.\n");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what());
    }
    // With prefix_command the command's own words end up in remaining().
    for (const auto& w : app.remaining())
        command.push_back(w);
    if (command.empty()) return usage_error("no command given");
    // No step starts with '-': the word is an option dragon-sim does not have.
    if (command[0].starts_with('-')) return usage_error("unknown option " + command[0]);

    // Everything the user wrote is checked before the link is touched.
    std::vector<script_line> script;
    std::string script_name;
    step single;
    if (command[0] == "script") {
        if (command.size() != 2) return usage_error("script: expected FILE");
        script_name = command[1];
        std::ifstream in(script_name, std::ios::binary);
        if (!in) return usage_error("script: cannot open " + script_name);
        std::ostringstream text;
        text << in.rdbuf();
        auto parsed = parse_script(text.str());
        if (!parsed.ok()) return usage_error("script " + script_name + ": " + parsed.error);
        script = std::move(parsed.value);
    } else {
        auto parsed = parse_step(command);
        if (!parsed.ok()) return usage_error(parsed.error);
        single = std::move(parsed.value);
    }

    auto endpoint = parse_endpoint(link);
    if (!endpoint.ok()) return usage_error("--link: " + endpoint.error);
    auto connection = stream_connection::connect(endpoint.value, to_ms(connect_s));
    if (!connection.ok()) return failure(connection.error);

    dragon_client client(connection.value, to_ms(timeout_s));
    step_runner runner(client, std::cout, static_cast<std::uint16_t>(sector_size));
    auto outcome = script_name.empty() ? runner.run(single) : runner.run_script(script);
    std::cout.flush();
    if (!outcome.ok())
        return failure(script_name.empty() ? outcome.error
                                           : "script " + script_name + ": " + outcome.error);
    return 0;
}
