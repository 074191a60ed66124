/*
 * Turns argv into a parse_outcome in stages: a scan of the raw words, CLI11's own parse into local
 * strings and vectors, then checks on values CLI11 can't judge, such as drive and port mappings.
 * The first mistake ends the run with exit status 2 and a one-line error; help and version text
 * leave the status at 0. Options are filled in only at the very end, so their presence alone tells
 * the caller to start the program.
 */
#include "app/command_line.hpp"

#include <CLI/CLI.hpp>
#include <cctype>
#include <utility>

#include "link/link_choices.hpp"

namespace mk {

const char* program_name(program_kind kind) {
    return kind == program_kind::lpt ? "mikorda-lpt" : "mikorda-pio";
}

const char* default_link(program_kind kind) {
    return kind == program_kind::lpt ? "lpt:/dev/parport0" : "io:";
}

namespace {

// "X:DIR" -> letter and directory; false if malformed.
bool split_drive(const std::string& text, char& letter, std::string& dir) {
    // The length test guarantees at least one character after the colon, and the casts keep
    // isalpha and toupper defined for bytes above 127. "d:/srv" gives 'D' and "/srv".
    if (text.size() < 3 || text[1] != ':' || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    dir = text.substr(2);
    return !dir.empty();
}

bool split_com(const std::string& text, int& number, std::string& device) {
    const auto colon = text.find(':');
    // Testing the first colon's position also rejects longer numbers: "12:/dev/x" has it at 2.
    // Empty text yields npos, so text[0] is not reached. Later colons stay in the device name.
    if (colon != 1 || text.size() < 3 || text[0] < '1' || text[0] > '4') return false;
    number = text[0] - '0';
    device = text.substr(2);
    return true;
}

} // namespace

parse_outcome parse_command_line(program_kind kind, int argc, const char* const* argv) {
    const std::string name = program_name(kind);
    CLI::App app{"Mi-Korda: a PC-side server for a Dragon running OS-9 (console, hard disks, "
                 "file server, clock and commands over a parallel link)",
                 name};
    command_line cl;
    // CLI11 keeps references to these locals and writes them during app.parse, so they must
    // outlive it. The ui and graphics names stay text here and become enum values after the parse.
    std::string ui;
    std::string graphics = "auto";
    std::vector<std::string> drives, coms;
    bool version = false;
    CLI::Option* link_option = app.add_option("--link", cl.link,
                                              std::string("the link to the Dragon (default ") +
                                                  default_link(kind) + "): " + link_usages(", "))
                                   ->type_name("SPEC");
    std::vector<std::string> ui_names;
    for (const frontend_choice& choice : frontend_choices())
        ui_names.emplace_back(choice.name);
    app.add_option("--ui", ui, frontend_usages(" or ") + " (default: terminal when stdout is one)")
        ->check(CLI::IsMember(ui_names));
    app.add_option("--graphics", graphics,
                   "how the terminal shows the Dragon's graphics: auto (ask the terminal), "
                   "sixel, kitty or symbols (default auto)")
        ->check(CLI::IsMember({"auto", "sixel", "kitty", "symbols"}));
    app.add_option("--drive", drives, "map a DOS drive letter to a directory, X:DIR (repeatable)")
        ->type_name("X:DIR");
    app.add_option("--com", coms,
                   "serial device for COMn, N:DEVICE (repeatable; default /dev/ttyS(N-1))")
        ->type_name("N:DEVICE");
    app.add_flag("--no-commands", cl.no_commands, "refuse the Dragon's command-line requests");
    app.add_flag("--no-banner", cl.no_banner, "skip the start-up banner and its waits");
    CLI::Option* trace_option =
        app.add_option("--trace", cl.trace_file, "write every packet and reply, decoded, to FILE")
            ->type_name("FILE");
    app.add_flag("--version", version, "print the version and exit");
    app.footer("Environment:\n  MIKORDA  the directory of the configuration file mikorda3.cfg, "
               "a DOS path\n           (C:\\MI_KORDA) or a host directory; unset: the directory "
               "the\n           program is started in, else the user directory ~/mi_korda/\n"
               "Relative paths (MIKORDA, FILE, socket paths) are taken from the directory the\n"
               "program is started in.");

    // An option written with '=' and nothing after it would take the next
    // word as its value; it is a mistake of its own.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        // Only an '=' that is both first and last counts: "--link=" has it at 6 of 7 characters
        // and is refused, while "--trace=a=" carries the value "a=" and passes.
        if (arg.size() > 3 && arg.starts_with("--") && arg.back() == '=' &&
            arg.find('=') == arg.size() - 1) {
            parse_outcome outcome;
            outcome.exit_status = 2;
            outcome.error = name + ": " + arg + " needs a value (see --help)";
            return outcome;
        }
    }

    parse_outcome outcome;
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        outcome.out = app.help();
        return outcome;
    } catch (const CLI::ParseError& e) {
        outcome.exit_status = 2;
        outcome.error = name + ": " + e.what() + " (see --help)";
        return outcome;
    }
    for (const auto& [option, value] :
         {std::pair{link_option, &cl.link}, {trace_option, &cl.trace_file}}) {
        // Catches an empty word given separately, as in --link "". The count matters because an
        // empty string is also how an option that was not given looks, and that means the default
        // link.
        if (option->count() > 0 && value->empty()) {
            outcome.exit_status = 2;
            outcome.error = name + ": " + option->get_name() + " needs a value (see --help)";
            return outcome;
        }
    }
    // Comes before the mapping checks, so --version still answers when a --drive or --com value is
    // malformed.
    if (version) {
        outcome.out = name + " " MIKORDA_VERSION "\n";
        return outcome;
    }
    for (const auto& d : drives) {
        char letter = 0;
        std::string dir;
        if (!split_drive(d, letter, dir)) {
            outcome.exit_status = 2;
            outcome.error =
                name + ": --drive " + d +
                ": expected a letter, a colon and a directory, e.g. --drive D:/srv/dragon";
            return outcome;
        }
        // Letters are already upper case, so "d:/a" followed by "D:/b" is caught as a duplicate
        // instead of silently replacing the first mapping.
        if (cl.drives.contains(letter)) {
            outcome.exit_status = 2;
            outcome.error = name + ": --drive " + d + ": drive " + letter +
                            ": is already mapped to " + cl.drives[letter];
            return outcome;
        }
        cl.drives[letter] = dir;
    }
    for (const auto& c : coms) {
        int number = 0;
        std::string device;
        if (!split_com(c, number, device)) {
            outcome.exit_status = 2;
            outcome.error = name + ": --com " + c +
                            ": expected 1-4, a colon and a device, e.g. --com 1:/dev/ttyUSB0";
            return outcome;
        }
        if (cl.coms.contains(number)) {
            outcome.exit_status = 2;
            outcome.error = name + ": --com " + c + ": COM" + std::to_string(number) +
                            " is already " + cl.coms[number];
            return outcome;
        }
        cl.coms[number] = device;
    }
    // With no matching front-end cl.ui stays unset, leaving the choice to the caller.
    if (const frontend_choice* choice = find_frontend(ui)) cl.ui = choice->kind;
    cl.graphics = graphics_mode_from_name(graphics).value_or(graphics_mode::auto_detect);
    outcome.options = cl;
    return outcome;
}

} // namespace mk
