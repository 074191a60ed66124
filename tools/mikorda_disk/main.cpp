// mikorda-disk: makes, reads and changes the OS-9 RBF file systems in the
// Dragon's disk images (HDISK0.BIN ...), from Linux.
//
//   mikorda-disk COMMAND IMAGE [ARGS]
//
// Exit status: 0 done (check: a clean image), 1 failed (check: problems
// found), 2 bad usage.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <vector>

#include "mikorda_disk/commands.hpp"

namespace {

using namespace mk::disk;

// Declares the command line to CLI11, parses it and passes the filled argument struct to the
// matching run_ function, whose result becomes the exit status. Options are bound to locals of
// main by reference, so those locals have to live until the command has run. Values are checked
// during the parse, which lets the code after it use them without testing again. Problems with the
// command line itself end in usage_error with status 2, apart from the 1 that a failed command
// returns.
constexpr const char* program = "mikorda-disk";

int usage_error(const std::string& message) {
    std::cerr << program << ": " << message << " (see --help)\n";
    return 2;
}

// CLI11 takes an empty string from a validator as approval and any other as the error message. The
// text itself is compared, so "0256" is refused.
CLI::Validator sector_size_check() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (text == "256" || text == "512") return {};
            return "the sector size must be 256 or 512, not " + text;
        },
        "256|512");
}

// Uses the same parse_size as the conversion after the parse, so a size accepted here is sure to
// convert there.
CLI::Validator size_check() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (parse_size(text)) return {};
            return "expected a size in bytes, with K, M or G after it for KB, MB or GB, not " +
                   text;
        },
        "N[K|M|G]");
}

// CLI11 fills positional arguments in the order they were added. This has to be called before a
// command adds its own, or IMAGE would not be the first word after the command.
void add_common(CLI::App* cmd, common_args& c) {
    cmd->add_option("IMAGE", c.image, "the disk image file")->required();
    cmd->add_option("--sector-size", c.sector_size,
                    "the image's sector size (found from the image when not given)")
        ->check(sector_size_check());
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"mikorda-disk: makes, reads and changes the OS-9 disk images of the Dragon. "
                 "Paths inside an image are written /CMDS/dir and match without regard to case."};
    // The literals are joined by the compiler, so MIKORDA_VERSION has to be a string literal.
    app.set_version_flag("--version", std::string(program) + " " MIKORDA_VERSION);
    // Exactly one command: none, or a second one, is a parse error.
    app.require_subcommand(1);

    // create does not use add_common: there is no image yet to find a sector size from, so its
    // option has a default instead.
    create_args create;
    std::string create_size;
    auto* c_create = app.add_subcommand("create", "make a new image with an empty RBF file system");
    c_create->add_option("IMAGE", create.image, "the image file to make")->required();
    // Kept as text for now; it is turned into size_bytes once the parse has succeeded.
    c_create->add_option("--size", create_size, "its size in bytes (K, M, G: KB, MB, GB)")
        ->required()
        ->check(size_check());
    c_create->add_option("--sector-size", create.sector_size, "256 (default) or 512")
        ->check(sector_size_check());
    c_create->add_option("--name", create.name, "the disk's name (default: the file's name)");
    c_create->add_option("--cluster", create.cluster,
                         "sectors per cluster, a power of two (default: the fewest that fit)");
    c_create->add_flag("--force", create.force, "replace an existing file");

    common_args info;
    auto* c_info = app.add_subcommand("info", "show the identification sector and free space");
    add_common(c_info, info);

    ls_args ls;
    auto* c_ls = app.add_subcommand("ls", "list a directory");
    add_common(c_ls, ls.common);
    // Not required. CLI11 leaves a variable alone when its option is absent, so the default is
    // whatever ls_args starts with.
    c_ls->add_option("PATH", ls.path, "the directory (default: the root)");
    c_ls->add_flag("-l", ls.long_form, "attributes, owner, size, date and links, as dir e");
    c_ls->add_flag("-R", ls.recursive, "every directory below too");

    get_args get;
    auto* c_get = app.add_subcommand("get", "copy a file (or with -R a tree) out of the image");
    add_common(c_get, get.common);
    // get names the image's side first and the host's second; put has them the other way round, so
    // source comes before destination in both.
    c_get->add_option("PATH", get.path, "the file in the image")->required();
    c_get->add_option("HOSTFILE", get.host,
                      "where it goes, - for standard output "
                      "(default: its name, here)");
    c_get->add_flag("--text", get.text, "turn CR line ends into LF");
    c_get->add_flag("-R", get.recursive, "copy a whole directory tree");

    put_args put;
    auto* c_put = app.add_subcommand("put", "copy a host file (or with -R a tree) into the image");
    add_common(c_put, put.common);
    c_put->add_option("HOSTFILE", put.host, "the host file")->required();
    c_put->add_option("PATH", put.path, "where it goes in the image")->required();
    c_put->add_flag("--text", put.text, "turn LF (and CR LF) line ends into CR");
    c_put->add_flag("-R", put.recursive, "copy a whole directory tree");

    common_args mkdir;
    std::vector<std::string> mkdir_paths;
    auto* c_mkdir = app.add_subcommand("mkdir", "make directories");
    add_common(c_mkdir, mkdir);
    // A vector takes as many words as are given, so one run can make several directories; rm works
    // the same way.
    c_mkdir->add_option("PATH", mkdir_paths, "the new directories")->required();

    rm_args rm;
    auto* c_rm = app.add_subcommand("rm", "remove files or empty directories");
    add_common(c_rm, rm.common);
    c_rm->add_option("PATH", rm.paths, "what to remove")->required();
    c_rm->add_flag("-R", rm.recursive, "remove directories with everything in them");

    mv_args mv;
    auto* c_mv = app.add_subcommand("mv", "rename or move a file or directory in the image");
    add_common(c_mv, mv.common);
    c_mv->add_option("FROM", mv.from, "what to move")->required();
    c_mv->add_option("TO", mv.to, "its new name, or the directory it goes into")->required();

    attr_args attr;
    auto* c_attr = app.add_subcommand(
        "attr", "show or change attributes: r w e s pr pw pe to set, -r -w ... to clear, "
                "or a mask like ----r-wr");
    add_common(c_attr, attr.common);
    c_attr->add_option("PATH", attr.path, "the file or directory")->required();
    // Without this, words such as -r and -w would be refused as unknown options. They are left
    // over instead and picked up through remaining() after the parse.
    c_attr->allow_extras();

    check_args check;
    auto* c_check = app.add_subcommand("check", "check the file system; status 0 when clean");
    add_common(c_check, check.common);
    c_check->add_flag("--repair", check.repair, "mend the allocation map from what the walk found");

    // A first word that is no command is named as such (CLI11 would only
    // say that a command is required).
    if (argc > 1 && argv[1][0] != '-') {
        const std::string word = argv[1];
        // With a filter, get_subcommands searches the declared commands, not the parsed ones, so
        // it can be asked before parse. Words that begin with a dash skip this test and go to the
        // parser, which keeps --help and --version working.
        const auto named =
            app.get_subcommands([&](const CLI::App* c) { return c->get_name() == word; });
        if (named.empty())
            return usage_error("'" + word +
                               "' is not a command (create, info, ls, get, put, mkdir, rm, mv, "
                               "attr, check)");
    }
    // CLI11 reports help and version by throwing, and both types derive from ParseError. Their
    // handlers have to stand before the general one, or --help would end as a usage error with
    // status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::cout << app.version() << '\n';
        return 0;
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what());
    }

    std::ostream& out = std::cout;
    std::ostream& err = std::cerr;
    // At most one of these holds, since the parse admits a single command, so the order of the
    // tests does not matter.
    if (c_create->parsed()) {
        // Dereferenced without a test: --size is required and size_check has already run
        // parse_size on the same text.
        create.size_bytes = *parse_size(create_size);
        return run_create(create, out, err);
    }
    if (c_info->parsed()) return run_info(info, out, err);
    if (c_ls->parsed()) return run_ls(ls, out, err);
    if (c_get->parsed()) return run_get(get, out, err);
    if (c_put->parsed()) return run_put(put, out, err);
    if (c_mkdir->parsed()) return run_mkdir(mkdir, mkdir_paths, out, err);
    if (c_rm->parsed()) return run_rm(rm, out, err);
    if (c_mv->parsed()) return run_mv(mv, out, err);
    if (c_attr->parsed()) {
        // The leftover words exist only after the parse, so they are copied into the arguments
        // here and not bound like the options.
        attr.changes = c_attr->remaining();
        return run_attr(attr, out, err);
    }
    if (c_check->parsed()) return run_check(check, out, err);
    // The parse already throws when no command is given; this covers a command that is declared
    // above but has no branch here.
    return usage_error("no command given");
}
