// A fresh directory for one test, removed with everything in it at the end
// of its scope. It lies in the system's temporary directory ($TMPDIR, else
// /tmp) or, asked for memory, in /dev/shm when the machine has one (tests
// that write many image files run faster there, and nothing reaches a disk).
// The path is canonical, as the drive table's resolved paths are, so tests
// can compare the two.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace mk::test {

class temp_dir {
  public:
    enum class place {
        temporary, // $TMPDIR, else /tmp
        memory,    // /dev/shm when there, else as temporary
    };

    // name: the start of the directory's name, to tell whose it is.
    explicit temp_dir(std::string_view name = "mikorda-test", place where = place::temporary) {
        namespace fs = std::filesystem;
        std::vector<fs::path> bases;
        std::error_code ec;
        if (where == place::memory && fs::is_directory("/dev/shm", ec))
            bases.emplace_back("/dev/shm");
        const fs::path system = fs::temp_directory_path(ec);
        bases.push_back(ec ? fs::path("/tmp") : system);
        for (const fs::path& base : bases) {
            std::string pattern = (base / (std::string(name) + "-XXXXXX")).string();
            if (::mkdtemp(pattern.data()) == nullptr) continue;
            path_ = fs::canonical(pattern, ec);
            if (ec) path_ = pattern;
            return;
        }
    }
    ~temp_dir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    // False when no directory could be made (the path is then empty).
    bool ok() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

  private:
    std::filesystem::path path_;
};

} // namespace mk::test
