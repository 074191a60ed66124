// The README's dragon-sim section, run as a new user would: every command of
// it, in order, in one shell, started in a stand-in for the source tree
// whose build/ is this build, on a fresh home directory. The section moves
// to a scratch directory first; every file its commands make lands there,
// and the source tree is left as it was. Each command must succeed and do
// what the README says of it; a command the test has no expectation for
// fails too, so the README and this test change together.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "e2e_support.hpp"

namespace mk::e2e {
namespace {

constexpr const char* section_title = "## Driving the server with dragon-sim";
constexpr const char* readme_port = "6809";
constexpr const char* sim_prefix = "build/dragon-sim --link=tcp:127.0.0.1:6809 ";

std::string text_of(const fs::path& file) {
    const auto b = read_file(file);
    return {b.begin(), b.end()};
}

// The shell commands of the section: its indented lines, without the lines
// of the serial script shown there (they are steps of a script, not
// commands).
std::vector<std::string> section_commands(const std::string& readme) {
    const auto start = readme.find(section_title);
    if (start == std::string::npos) return {};
    const auto end = readme.find("\n## ", start + 1);
    std::istringstream lines(readme.substr(start, end - start));
    std::vector<std::string> commands;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("    ")) continue;
        line = line.substr(4);
        if (line.empty() || line.starts_with("serial-")) continue;
        commands.push_back(line);
    }
    return commands;
}

// What a dragon-sim command is known by: its words after the link option;
// any other command by its whole line.
std::string key_of(const std::string& command) {
    return command.starts_with(sim_prefix) ? command.substr(std::string(sim_prefix).size())
                                           : command;
}

std::string with_port(std::string line, const std::string& port) {
    for (auto at = line.find(readme_port); at != std::string::npos;
         at = line.find(readme_port, at + port.size()))
        line.replace(at, std::string(readme_port).size(), port);
    return line;
}

struct step_result {
    std::string out;
    int status = -1;
};

// Each step's output between the markers the script echoes around it.
std::vector<step_result> steps_of(const std::string& out, std::size_t count) {
    std::vector<step_result> steps(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string begin = "@@begin " + std::to_string(i) + "\n";
        const std::string end = "@@end " + std::to_string(i) + " ";
        const auto b = out.find(begin);
        const auto e = out.find(end);
        if (b == std::string::npos || e == std::string::npos || e < b) continue;
        steps[i].out = out.substr(b + begin.size(), e - b - begin.size());
        steps[i].status = std::stoi(out.substr(e + end.size()));
    }
    return steps;
}

TEST(readme_walkthrough, every_dragon_sim_command_works_as_written_in_order) {
    std::ifstream in(fs::path(MIKORDA_SOURCE_DIR) / "README.md");
    std::stringstream readme;
    readme << in.rdbuf();
    const std::vector<std::string> commands = section_commands(readme.str());
    ASSERT_FALSE(commands.empty()) << "no commands under \"" << section_title << "\"";

    temp_dir root;
    ASSERT_TRUE(root.ok());
    const fs::path home = root.path() / "home";
    const fs::path work = root.path() / "work";
    fs::create_directories(home);
    fs::create_directories(work);
    fs::create_directory_symlink(fs::path(DRAGON_SIM_BIN).parent_path(), work / "build");
    const auto free = free_port(); // taken again by the server right after
    ASSERT_TRUE(free.has_value());
    const std::string port = std::to_string(*free);

    // The scratch directory the section moves to (mktemp -d, under the
    // test's own TMPDIR), as its shell reports it after the move.
    const fs::path scratch_root = root.path() / "tmp";
    fs::create_directories(scratch_root);
    fs::path w;
    const fs::path h = home;
    const auto has = [](const std::string& part) {
        return [part](const std::string& out) {
            return out.find(part) != std::string::npos ? std::string()
                                                       : "no \"" + part + "\" in: " + out;
        };
    };
    const auto file_is = [](fs::path file, std::string content) {
        return [file, content](const std::string&) {
            const std::string got = text_of(file);
            return got == content ? std::string() : file.string() + " holds: " + got;
        };
    };
    // A file the commands make in the scratch directory.
    const auto made_is = [&w](std::string name, std::string content) {
        return [&w, name, content](const std::string&) {
            const std::string got = text_of(w / name);
            return got == content ? std::string() : (w / name).string() + " holds: " + got;
        };
    };
    const auto is_dir = [](fs::path dir) {
        return [dir](const std::string&) {
            return fs::is_directory(dir) ? std::string() : dir.string() + " is not a directory";
        };
    };
    const std::string sector = "hello, sector" + std::string(256 - 13, '\0');
    const std::string game = "a game for the Dragon";
    // What the README says of each command; "" from a check is success.
    const std::map<std::string, std::function<std::string(const std::string&)>> expected = {
        {"cd \"$(mktemp -d)\"",
         [&](const std::string&) {
             return w.parent_path() == scratch_root
                        ? std::string()
                        : "not in a new scratch directory: " + w.string();
         }},
        {"ln -s \"$OLDPWD/build\" build",
         [&](const std::string&) {
             return fs::exists(w / "build" / "dragon-sim") ? std::string()
                                                           : "no build/dragon-sim in " + w.string();
         }},
        {"build/mikorda-lpt --link=tcp-listen:6809 --ui=headless --no-banner &", has("")},
        {"text 'Hello\\r\\n'", has("")},
        {"emulation 1", has("")},
        {"text '\\x1b[2J\\x1b[5;10HVT100 at row 6, column 11'", has("")},
        {"printf 'hello, sector' > sector.bin", made_is("sector.bin", "hello, sector")},
        {"write-sector 0 5 sector.bin", has("drive 0 LSN 5: written")},
        {"read-sector 0 5 back.bin", made_is("back.bin", sector)},
        {"read-sector 0 5 -",
         has("0000  68 65 6c 6c 6f 2c 20 73 65 63 74 6f 72 00 00 00  |hello, sector...|\n")},
        {"clock",
         [](const std::string& out) {
             return std::regex_search(out, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))
                        ? std::string()
                        : "no date and time in: " + out;
         }},
        {"keys", has("no keys")},
        {"run 'ls -l'", has("run: sent to the PC")},
        {"packet 48 --reply=2", has("01 01\n")},
        {"draw --hold 3000", has("pixels read back as drawn; back to text")},
        {"printf 'clock\\nquery\\nexpect-sector 0 5 sector.bin\\n' > steps.txt",
         made_is("steps.txt", "clock\nquery\nexpect-sector 0 5 sector.bin\n")},
        {"script steps.txt", has("matches sector.bin")},
        {"dir 'C:\\'", has("     <DIR>  mi_korda\n")},
        {"mkdir 'C:\\DRAGON'", is_dir(h / "DRAGON")},
        {"printf 'a game for the Dragon' > game.bin", made_is("game.bin", game)},
        {"put game.bin 'C:\\DRAGON\\GAME.BIN'", file_is(h / "DRAGON" / "GAME.BIN", game)},
        {"get 'C:\\DRAGON\\GAME.BIN' copy.bin", made_is("copy.bin", game)},
        {"printf 'Notes for the Dragon\\r\\n' > notes.txt",
         made_is("notes.txt", "Notes for the Dragon\r\n")},
        {"put notes.txt 'C:\\DRAGON\\NOTES.TXT'",
         file_is(h / "DRAGON" / "NOTES.TXT", "Notes for the Dragon\r\n")},
        {"type 'C:\\DRAGON\\NOTES.TXT'", has("Notes for the Dragon")},
        {"mkdir 'C:\\DRAGON\\NEW'", is_dir(h / "DRAGON" / "NEW")},
        {"dir 'C:\\DRAGON'", has("        21  GAME.BIN\n     <DIR>  NEW\n        22  NOTES.TXT\n")},
        {"kill $!", has("")},
    };

    // One shell, so the server started in the background lives from step to
    // step and $! names it; markers split the output by step.
    std::ostringstream script;
    script << "exec >" << (root.path() / "out.txt").string() << "\n";
    for (std::size_t i = 0; i < commands.size(); ++i) {
        script << "echo '@@begin " << i << "'\n" << with_port(commands[i], port) << "\n";
        script << "echo \"@@end " << i << " $?\"\n";
        if (commands[i].ends_with("&")) script << "echo \"@@server $!\"\n";
        if (commands[i].starts_with("cd ")) script << "echo \"@@cwd $PWD\"\n";
        if (commands[i].starts_with("kill")) script << "wait $!; echo \"@@server-exit $?\"\n";
    }
    const fs::path script_file = root.path() / "walkthrough.sh";
    std::ofstream(script_file) << script.str();

    spawn_options o{"/bin/sh", {script_file.string()}, home, work, root.path() / "err.txt"};
    o.env = {"TMPDIR=" + scratch_root.string()};
    server_process shell(o);
    ASSERT_TRUE(shell.started()) << shell.spawn_error();
    const auto e = shell.wait_exit(120s);
    ASSERT_TRUE(e.has_value()) << "the walkthrough did not finish; stderr: " << shell.stderr_text();

    const std::string out = text_of(root.path() / "out.txt");
    std::smatch cwd;
    ASSERT_TRUE(std::regex_search(out, cwd, std::regex("@@cwd ([^\n]+)\n")))
        << "the section does not move to a scratch directory: " << out;
    w = fs::path(cwd[1].str());
    const auto steps = steps_of(out, commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE("README command " + std::to_string(i + 1) + ": " + commands[i]);
        EXPECT_EQ(steps[i].status, 0) << steps[i].out << "\nstderr: " << shell.stderr_text();
        const auto check = expected.find(key_of(commands[i]));
        if (check == expected.end()) {
            ADD_FAILURE() << "the test does not know what this command should do";
            continue;
        }
        const std::string problem = check->second(steps[i].out);
        EXPECT_TRUE(problem.empty()) << problem;
    }
    // The server's notice named its process id, the one the shell stopped,
    // and it ended cleanly.
    std::smatch pid;
    ASSERT_TRUE(std::regex_search(out, pid, std::regex("@@server (\\d+)"))) << out;
    EXPECT_NE(shell.stderr_text().find("mikorda-lpt: listening on 127.0.0.1:" + port + " (pid " +
                                       pid[1].str() + ")"),
              std::string::npos)
        << shell.stderr_text();
    EXPECT_NE(out.find("@@server-exit 0"), std::string::npos) << out;
    // Nothing was left in the source tree.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(work))
        if (entry.path().filename() != "build") left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << "left in the source tree: " << testing::PrintToString(left);
}

} // namespace
} // namespace mk::e2e
