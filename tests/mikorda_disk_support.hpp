// Runs the mikorda-disk program for the tests: arguments in, exit status,
// standard output and standard error out. The child gets /dev/null as stdin
// and its own working directory.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace mk::disk_test {

namespace fs = std::filesystem;

struct run_result {
    int status = -1; // the exit status, -1 if it did not exit normally
    std::string out;
    std::string err;
};

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs mikorda-disk with args in cwd; output captured through files in cwd.
inline run_result run_disk(const fs::path& cwd, std::vector<std::string> args) {
    const fs::path out_file = cwd / ".disk.out";
    const fs::path err_file = cwd / ".disk.err";
    args.insert(args.begin(), MIKORDA_DISK_BIN);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    run_result r;
    if (posix_spawn(&pid, MIKORDA_DISK_BIN, &actions, nullptr, argv.data(), environ) == 0) {
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = slurp(out_file);
    r.err = slurp(err_file);
    return r;
}

inline std::string describe(const run_result& r) {
    return "status " + std::to_string(r.status) + "\nstdout:\n" + r.out + "stderr:\n" + r.err;
}

} // namespace mk::disk_test
