// The layer-rule check (scripts/check-layers.sh) over small source trees:
// which includes it names as upward, with file and line, and which it lets
// through (lower layers, its own layer, listed exceptions).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.hpp"

namespace mk {
namespace {

namespace fs = std::filesystem;

// The result of one run of the script. A status of -1 means that it could not be started or did
// not exit normally. Faults is a set, so the order in which the script prints them does not
// matter.
struct check_run {
    int status = -1;
    std::string output;
    std::set<std::string> faults; // "src/FILE:LINE", or "src/FILE" for a file outside the layers
};

// Runs the script through the shell, collects all it prints, then picks the fault places out of
// the lines that start with "src/". Other lines stay in output only, for the failure messages.
check_run run_check(const fs::path& src, const fs::path& exceptions) {
    // Single quotes keep spaces in the paths together, and 2>&1 brings error messages into the
    // same pipe.
    const std::string command = "'" MIKORDA_SOURCE_DIR "/scripts/check-layers.sh' '" +
                                src.string() + "' '" + exceptions.string() + "' 2>&1";
    check_run run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    // A line longer than the buffer arrives in pieces, which the appending joins again. Reading to
    // the end before pclose lets the script finish writing.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        run.output += buffer;
    const int wait_status = ::pclose(pipe);
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    std::size_t start = 0;
    while (start < run.output.size()) {
        std::size_t end = run.output.find('\n', start);
        // The last line may lack its newline.
        if (end == std::string::npos) end = run.output.size();
        const std::string line = run.output.substr(start, end - start);
        // Cuts at the first colon followed by a space: "src/core/c.cpp:2: text" gives
        // "src/core/c.cpp:2", as the colon before the line number has no space after it. Without
        // such a colon the whole line is kept.
        if (line.rfind("src/", 0) == 0) run.faults.insert(line.substr(0, line.find(": ")));
        start = end + 1;
    }
    return run;
}

// One small source tree and what the script should say of it. Passes is separate from faults
// because the empty tree names no fault and yet must fail.
struct layer_case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files; // path below src/, content
    std::string exceptions;
    std::set<std::string> faults;
    bool passes;
};

TEST(layer_check, names_every_upward_include_and_nothing_else) {
    const std::vector<layer_case> cases = {
        {"each layer including the ones below passes",
         {{"platform/p.hpp", "#pragma once\n"},
          {"link/l.hpp", "#include \"platform/p.hpp\"\n"},
          {"config/g.hpp", "#include \"link/l.hpp\"\n"},
          {"core/c.hpp", "#include \"config/g.hpp\"\n#include \"core/c.hpp\"\n"},
          {"services/s.cpp", "#include \"core/c.hpp\"\n"},
          {"display/d.hpp", "#include \"services/s.cpp\"\n"},
          {"keyboard/k.hpp", "#include \"display/d.hpp\"\n"},
          {"ui/u.hpp", "#include \"keyboard/k.hpp\"\n"},
          {"app/a.cpp", "#include <vector>\n#include \"ui/u.hpp\"\n#include \"platform/p.hpp\"\n"}},
         "",
         {},
         true},
        {"platform must not include link",
         {{"platform/p.hpp", "#pragma once\n\n#include \"link/l.hpp\"\n"}, {"link/l.hpp", ""}},
         "",
         {"src/platform/p.hpp:3"},
         false},
        {"every upward include is named with its line",
         {{"config/g.hpp", "  #  include \"core/c.hpp\"\n"},
          {"core/c.cpp", "#include \"core/c.hpp\"\n#include \"services/s.hpp\"\n"
                         "#include \"app/a.hpp\"\n"},
          {"core/c.hpp", ""},
          {"services/s.hpp", ""},
          {"app/a.hpp", ""}},
         "",
         {"src/config/g.hpp:1", "src/core/c.cpp:2", "src/core/c.cpp:3"},
         false},
        {"a relative include is judged by the file it reaches",
         {{"display/d.cpp", "#include \"d.hpp\"\n#include \"../ui/u.hpp\"\n"},
          {"display/d.hpp", ""},
          {"ui/u.hpp", ""}},
         "",
         {"src/display/d.cpp:2"},
         false},
        {"an exception covers only its own file",
         {{"display/v.cpp", "#include \"keyboard/k.hpp\"\n"},
          {"display/w.cpp", "#include \"keyboard/k.hpp\"\n"},
          {"keyboard/k.hpp", ""}},
         "# the reason\ndisplay/v.cpp keyboard/k.hpp\n",
         {"src/display/w.cpp:1"},
         false},
        {"an exception for any file covers every includer of that header",
         {{"display/v.cpp", "#include \"ui/c.hpp\"\n"},
          {"services/s.hpp", "#include \"ui/c.hpp\"\n#include \"ui/other.hpp\"\n"},
          {"ui/c.hpp", ""},
          {"ui/other.hpp", ""}},
         "* ui/c.hpp # the reason\n",
         {"src/services/s.hpp:2"},
         false},
        {"rbf sits on platform alone, and no layer includes it",
         {{"rbf/r.cpp", "#include \"platform/p.hpp\"\n#include \"rbf/r.hpp\"\n"
                        "#include \"core/c.hpp\"\n"},
          {"rbf/r.hpp", ""},
          {"platform/p.hpp", "#include \"rbf/r.hpp\"\n"},
          {"core/c.hpp", ""},
          {"app/a.cpp", "#include \"rbf/r.hpp\"\n"}},
         "",
         {"src/rbf/r.cpp:3", "src/platform/p.hpp:1", "src/app/a.cpp:1"},
         false},
        {"a file outside the layer folders is named",
         {{"misc/x.cpp", ""}, {"core/c.cpp", ""}},
         "",
         {"src/misc/x.cpp"},
         false},
        {"an empty tree fails rather than passing unchecked", {}, "", {}, false},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh directory, so no file of an earlier tree can add a fault to a
        // later one.
        e2e::temp_dir dir;
        ASSERT_TRUE(dir.ok());
        const fs::path src = dir.path() / "src";
        // Made even when the case has no files, so the script meets an empty tree and not a
        // missing one.
        fs::create_directories(src);
        for (const auto& [path, content] : c.files) {
            fs::create_directories((src / path).parent_path());
            // The temporary stream closes at the end of the statement, so the content is on disk
            // before the script runs.
            std::ofstream(src / path) << content;
        }
        const fs::path exceptions = dir.path() / "exceptions.txt";
        // With no exceptions this still creates an empty file, so the path given to the script
        // exists.
        std::ofstream(exceptions) << c.exceptions;

        const check_run run = run_check(src, exceptions);
        // Comparing whole sets catches both a fault that was missed and an include that was
        // wrongly named.
        EXPECT_EQ(run.faults, c.faults) << c.what << "\n" << run.output;
        // Exactly 1 is expected on failure, so a script that cannot be run (127 from the shell)
        // does not pass for one that found faults.
        EXPECT_EQ(run.status, c.passes ? 0 : 1) << c.what << "\n" << run.output;
    }
}

} // namespace
} // namespace mk
