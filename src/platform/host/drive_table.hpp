// Drive letters over host directories. The Dragon and the configuration name
// files the DOS way ("C:\DATA\FILE.TXT", "c:\mi_korda\"); this table maps
// each letter to a host directory and translates such names to host paths.
//
//  - C: is the user's home directory unless mapped otherwise; a letter that
//    is not mapped is a drive that does not exist.
//  - `\` and `/` both separate; "." is skipped; ".." never climbs above the
//    drive's root, so a translated name always lies under a mapped root.
//  - A name without a drive prefix is on the current drive; a name without a
//    leading separator is relative to that drive's current directory.
//  - Each component that does not exist with its exact case is looked up
//    case-insensitively in its directory; components that do not exist at
//    all (a file about to be created) are kept as given.
//  - The Dragon's names are located beneath their drive's root (locate):
//    symbolic links are followed, and a name that a link leads out of the
//    root is a name that does not exist. The PC user's own names (the
//    configuration, user_dir) are translated as they are.
//  - Each drive keeps its own current directory (as on DOS); the process's
//    working directory follows the current drive's current directory, so
//    every relative host name in the program agrees with it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/rooted_path.hpp"

namespace mk {

class drive_table {
  public:
    // home_dir: the user's home directory: what "~" names in user paths,
    // and C:'s root until map('C', ...) says otherwise.
    explicit drive_table(std::string home_dir = home_directory());

    // The home directory of the user running the program ($HOME, else the
    // password database, else "/").
    static std::string home_directory();

    // Maps letter (either case) to host_dir; false for a non-letter or a
    // name that is not an existing directory. The drive's current directory
    // becomes its root.
    bool map(char letter, const std::string& host_dir);
    bool is_mapped(char letter) const;
    std::optional<std::string> root(char letter) const;

    // Start-up rule: the current drive becomes the mapped drive whose root
    // holds the process's working directory (the deepest such root), with
    // that directory current; when none does, C: at its root.
    void start_at_working_directory();
    // Back to the drive and directories that start_at_working_directory set
    // (for a new Dragon, which must not inherit where the last one went).
    void return_to_start();

    // The host path of a DOS name; nullopt for a drive that does not exist
    // or a name holding a NUL byte.
    std::optional<std::string> translate(std::string_view dos_name) const;
    // The Dragon's name beneath its drive's root, every link followed (see
    // rooted_path); nullopt as for translate, and for a name that leads out
    // of the drive.
    std::optional<rooted_path> locate(std::string_view dos_name) const;
    // The same with the last component not followed: a link there is the
    // name itself (for removing and making names).
    std::optional<rooted_path> locate_entry(std::string_view dos_name) const;
    // A name the PC user typed: a DOS name if it starts with a drive letter
    // and colon, else a host path (absolute, "~" or "~/...", or relative to
    // the current directory).
    std::optional<std::string> translate_user_path(std::string_view text) const;

    char current_drive() const { return current_; }
    // Makes a mapped drive current (its own current directory comes with it).
    bool set_current_drive(char letter);
    // Changes the current directory of the named drive (or of the current
    // drive) to an existing directory located inside the drive; the current
    // drive stays. 1 done, 0 not.
    int change_dir(std::string_view dos_path);
    // "C:\SUB\DIR", or "C:\" at the root; host names as they are.
    std::string get_current_dir() const;
    // Host path of the current drive's current directory.
    std::string current_host_dir() const;

  private:
    struct drive {
        std::string root;                 // absolute host directory, no trailing '/'
        std::vector<std::string> current; // components below root, host case
    };
    struct resolved {
        char letter = 'C';
        std::vector<std::string> components;
        std::string host;
    };

    std::optional<resolved> resolve(std::string_view dos_name) const;
    // host, links followed, as a path beneath root; nullopt if it leads out.
    static std::optional<rooted_path> beneath(const std::string& root, const std::string& host);
    void follow_process_dir() const;
    static std::string join(const std::string& root, const std::vector<std::string>& parts);

    std::string home_;
    std::map<char, drive> drives_;
    char current_ = 'C';
    // What start_at_working_directory chose: the drive and its directory.
    char start_drive_ = 'C';
    std::vector<std::string> start_dir_;
};

} // namespace mk
