/*
 * Each stage can end the program with its own exit status: the parser's when it yields no options,
 * 2 when the system cannot be built, otherwise whatever run() returns.
 */
#include "app/server_main.hpp"

#include <cstdio>

#include "app/server_system.hpp"
#include "app/start_paths.hpp"
#include "platform/process_env.hpp"

namespace mk {

int server_main(program_kind kind, int argc, char** argv) {
    const parse_outcome parsed = parse_command_line(kind, argc, argv);
    if (!parsed.out.empty()) std::fputs(parsed.out.c_str(), stdout);
    if (!parsed.error.empty()) std::fprintf(stderr, "%s\n", parsed.error.c_str());
    if (!parsed.options) return parsed.exit_status;

    // Relative paths mean what they meant where the program was started.
    const std::string start_dir = working_directory();
    server_system system(kind, with_start_paths(*parsed.options, start_dir), start_dir);
    // A failed constructor returns early without building its parts, which run() uses unchecked,
    // so this test has to come first.
    if (!system.error().empty()) {
        std::fprintf(stderr, "%s: %s\n", program_name(kind), system.error().c_str());
        return 2;
    }
    return system.run();
}

} // namespace mk
