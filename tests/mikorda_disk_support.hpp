// Runs the mikorda-disk program for the tests: arguments in, exit status,
// standard output and standard error out. The child gets /dev/null as stdin
// and its own working directory (started as every test child is, by
// e2e_support's server_process).
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_support.hpp"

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

// The longest a run may take before it is killed: far beyond any test's
// image, so only a hung tool meets it.
constexpr std::chrono::seconds run_limit{90};

// Runs mikorda-disk with args in cwd; output captured through files in cwd.
inline run_result run_disk(const fs::path& cwd, std::vector<std::string> args) {
    const fs::path out_file = cwd / ".disk.out";
    const fs::path err_file = cwd / ".disk.err";
    e2e::server_process disk(e2e::spawn_options{.program = MIKORDA_DISK_BIN,
                                                .args = std::move(args),
                                                .cwd = cwd,
                                                .stderr_file = err_file,
                                                .stdout_file = out_file});
    run_result r;
    const auto ended = disk.finish(run_limit);
    if (ended && !ended->signalled) r.status = ended->value;
    r.out = slurp(out_file);
    r.err = slurp(err_file);
    if (!disk.started()) r.err += disk.spawn_error();
    if (disk.started() && !ended) r.err += "(killed: still running after 90 s)";
    return r;
}

inline std::string describe(const run_result& r) {
    return "status " + std::to_string(r.status) + "\nstdout:\n" + r.out + "stderr:\n" + r.err;
}

} // namespace mk::disk_test
