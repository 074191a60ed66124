#include "app/server_main.hpp"

#include <cstdio>

namespace mk {

int server_main(program_kind kind, int argc, char** argv) {
    const parse_outcome parsed = parse_command_line(kind, argc, argv);
    if (!parsed.out.empty()) std::fputs(parsed.out.c_str(), stdout);
    if (!parsed.error.empty()) std::fprintf(stderr, "%s\n", parsed.error.c_str());
    if (!parsed.options) return parsed.exit_status;
    return 0;
}

} // namespace mk
