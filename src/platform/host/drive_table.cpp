// Drive letters over host directories: DOS names to host paths, the current
// drive and directory, and the process's working directory that follows them.
#include "platform/host/drive_table.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace mk {
namespace {

char upper_letter(char c) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 0x7F may have.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool is_letter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool has_drive_prefix(std::string_view name) {
    return name.size() >= 2 && is_letter(name[0]) && name[1] == ':';
}

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// Applies the components of name to parts: "." skipped, ".." stops at the root.
void apply_components(std::string_view name, std::vector<std::string>& parts) {
    // The parts passed in may already hold a current directory, which name then continues. With
    // parts {GAMES}, the name "..\DOCS/./A" leaves {DOCS, A}. Runs of separators count as one, and
    // both slashes are accepted.
    std::size_t i = 0;
    while (i < name.size()) {
        while (i < name.size() && is_separator(name[i]))
            ++i;
        std::size_t end = i;
        while (end < name.size() && !is_separator(name[end]))
            ++end;
        const std::string_view part = name.substr(i, end - i);
        if (part.empty() || part == ".") {
            // nothing
        } else if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.emplace_back(part);
        }
        i = end;
    }
}

bool exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow a final link, so a link whose target is missing still counts as an
    // existing name.
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals part ignoring case; the smallest such
// name when several do, so the choice does not depend on directory order.
std::optional<std::string> find_ignoring_case(const std::string& dir, const std::string& part) {
    DIR* d = ::opendir(dir.c_str());
    // A directory that cannot be opened gives the same answer as one without a match.
    if (d == nullptr) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, part.c_str()) != 0) continue;
        if (!found || std::string(e->d_name) < *found) found = e->d_name;
    }
    ::closedir(d);
    return found;
}

std::string normalise_root(const std::string& host_dir) {
    // The result is absolute, has links resolved as far as the path exists, and ends in no slash
    // unless it is "/" itself. The prefix comparisons in start_at_working_directory and beneath
    // rely on this form.
    std::error_code ec;
    std::filesystem::path p(host_dir);
    if (p.is_relative()) p = std::filesystem::current_path(ec) / p;
    std::filesystem::path canon = std::filesystem::weakly_canonical(p, ec);
    if (ec) canon = p.lexically_normal();
    std::string s = canon.string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s.empty() ? std::string("/") : s;
}

} // namespace

drive_table::drive_table(std::string home_dir) : home_(std::move(home_dir)) {
    if (home_.empty()) home_ = "/";
    map('C', home_);
}

std::string drive_table::home_directory() {
    // An empty HOME is treated like an unset one, and the user's password entry is tried next.
    if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return "/";
}

bool drive_table::map(char letter, const std::string& host_dir) {
    std::error_code ec;
    if (!is_letter(letter) || host_dir.empty() || !std::filesystem::is_directory(host_dir, ec))
        return false;
    // Mapping a letter again replaces its root and puts its current directory back at that root.
    drives_[upper_letter(letter)] = drive{normalise_root(host_dir), {}};
    return true;
}

bool drive_table::is_mapped(char letter) const {
    return drives_.count(upper_letter(letter)) != 0;
}

std::optional<std::string> drive_table::root(char letter) const {
    const auto it = drives_.find(upper_letter(letter));
    if (it == drives_.end()) return std::nullopt;
    return it->second.root;
}

void drive_table::start_at_working_directory() {
    std::error_code ec;
    // The working directory is brought into the same form as the drive roots, so that the two can
    // be compared as text.
    const std::string cwd = normalise_root(std::filesystem::current_path(ec).string());
    const drive_table::drive* best = nullptr;
    char best_letter = 'C';
    for (const auto& [letter, d] : drives_) {
        // The root must end at a component boundary: /home/al holds /home/al/src but not
        // /home/alice. The root "/" needs its own case, because the character after it is the
        // start of a name, not a slash.
        const bool holds =
            cwd == d.root || d.root == "/" ||
            (cwd.size() > d.root.size() && cwd.compare(0, d.root.size(), d.root) == 0 &&
             cwd[d.root.size()] == '/');
        // The deepest root wins, so with drives at / and /home/al, a start in /home/al/src selects
        // the second. Of two equal roots the first one met stays.
        if (holds && (best == nullptr || d.root.size() > best->root.size())) {
            best = &d;
            best_letter = letter;
        }
    }
    for (auto& [letter, d] : drives_)
        d.current.clear();
    if (best == nullptr) {
        current_ = 'C';
    } else {
        current_ = best_letter;
        std::vector<std::string> parts;
        // For the root /home/al and the directory /home/al/src/x, the rest is "/src/x", which
        // becomes {src, x}. The leading slash is skipped as a separator.
        apply_components(std::string_view(cwd).substr(best->root.size()), parts);
        drives_[best_letter].current = std::move(parts);
    }
    // return_to_start restores this drive and directory later.
    start_drive_ = current_;
    start_dir_ = drives_[current_].current;
    follow_process_dir();
}

void drive_table::return_to_start() {
    // Directories changed on other drives are forgotten too, not just the one on the current
    // drive.
    for (auto& [letter, d] : drives_)
        d.current.clear();
    current_ = drives_.contains(start_drive_) ? start_drive_ : 'C';
    if (auto it = drives_.find(current_); it != drives_.end()) it->second.current = start_dir_;
    follow_process_dir();
}

std::optional<drive_table::resolved> drive_table::resolve(std::string_view dos_name) const {
    // Host calls take C strings and would stop at the NUL, so they would act on a shorter name
    // than the one given.
    if (dos_name.find('\0') != std::string_view::npos) return std::nullopt;
    resolved r;
    r.letter = current_;
    if (has_drive_prefix(dos_name)) {
        r.letter = upper_letter(dos_name[0]);
        dos_name.remove_prefix(2);
    }
    const auto it = drives_.find(r.letter);
    if (it == drives_.end()) return std::nullopt;
    const drive& d = it->second;
    std::vector<std::string> parts;
    // Each drive has its own current directory: "D:DOCS" continues from the one on D, while
    // "D:\DOCS" starts at the root of D.
    if (dos_name.empty() || !is_separator(dos_name.front())) parts = d.current;
    apply_components(dos_name, parts);

    // Match each component against the host's names, exact case first.
    std::string path = d.root;
    // Once a component is not found, nothing beneath it can be either, so the rest keep the
    // spelling they were given. This lets a name that does not exist yet be resolved:
    // "docs\new.txt" becomes Docs/new.txt if only Docs is there.
    bool looking = true;
    for (std::string& part : parts) {
        const std::string exact = join(path, {part});
        if (looking && !exists(exact)) {
            if (auto other = find_ignoring_case(path, part))
                part = *other;
            else
                looking = false;
        }
        // The path grows with the host's spelling, so the next component is looked up in the
        // directory that was really found.
        path = join(path, {part});
    }
    r.components = std::move(parts);
    r.host = std::move(path);
    return r;
}

std::optional<std::string> drive_table::translate(std::string_view dos_name) const {
    auto r = resolve(dos_name);
    if (!r) return std::nullopt;
    return std::move(r->host);
}

std::optional<rooted_path> drive_table::beneath(const std::string& root, const std::string& host) {
    std::error_code ec;
    // Links are resolved before the comparison, so a link inside the drive that leads out of it
    // gives nullopt. The root must already be in the form normalise_root makes.
    const std::string canon = std::filesystem::weakly_canonical(host, ec).string();
    if (ec) return std::nullopt;
    if (canon == root) return rooted_path(root, "");
    // The slash at the end keeps /home/alice from passing as beneath /home/al. The root "/"
    // already has it, and a second one would match nothing.
    const std::string prefix = root == "/" ? root : root + "/";
    if (canon.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string below = canon.substr(prefix.size());
    while (!below.empty() && below.back() == '/')
        below.pop_back();
    return rooted_path(root, std::move(below));
}

std::optional<rooted_path> drive_table::locate(std::string_view dos_name) const {
    const auto r = resolve(dos_name);
    if (!r) return std::nullopt;
    // The lookup cannot fail, as resolve returns only letters that are mapped. A link in the last
    // component is followed here, unlike in locate_entry.
    return beneath(drives_.at(r->letter).root, r->host);
}

std::optional<rooted_path> drive_table::locate_entry(std::string_view dos_name) const {
    const auto r = resolve(dos_name);
    if (!r) return std::nullopt;
    const std::string& root = drives_.at(r->letter).root;
    // The drive's root has no parent within the drive, so it is answered directly.
    if (r->components.empty()) return rooted_path(root, "");
    std::vector<std::string> parent_parts = r->components;
    const std::string last = parent_parts.back();
    parent_parts.pop_back();
    // Only the parent has its links resolved. The last name is added back untouched, so a link
    // there stands for itself and not for its target: if A links to B on the same drive, "A\LNK"
    // gives B/LNK.
    const auto parent = beneath(root, join(root, parent_parts));
    if (!parent) return std::nullopt;
    const std::string& up = parent->below();
    return rooted_path(root, up.empty() ? last : up + "/" + last);
}

std::optional<std::string> drive_table::translate_user_path(std::string_view text) const {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    // The drive prefix is tested first, so a host file whose name begins with a letter and a colon
    // has to be written with a path, such as "./a:b". The forms below are host paths, taken
    // without case matching and not confined to a drive. "~name" has no special meaning and is an
    // ordinary relative name.
    if (has_drive_prefix(text)) return translate(text);
    if (text == "~") return home_;
    if (text.size() >= 2 && text[0] == '~' && text[1] == '/')
        return join(home_, {std::string(text.substr(2))});
    if (!text.empty() && text.front() == '/') return std::string(text);
    if (text.empty()) return current_host_dir();
    return join(current_host_dir(), {std::string(text)});
}

bool drive_table::set_current_drive(char letter) {
    if (!is_mapped(letter)) return false;
    current_ = upper_letter(letter);
    follow_process_dir();
    return true;
}

int drive_table::change_dir(std::string_view dos_path) {
    auto r = resolve(dos_path);
    if (!r) return 0;
    // Only a directory inside the drive, whatever links lead to it.
    const auto located = beneath(drives_.at(r->letter).root, r->host);
    if (!located) return 0;
    // The descriptor only proves that the directory is there and is closed at once. O_PATH asks
    // for no read permission on the directory itself.
    const int fd = located->open(O_PATH | O_DIRECTORY);
    if (fd < 0) return 0;
    ::close(fd);
    // The components from resolve are stored, not the link-free path, so a directory entered
    // through a link keeps the link's name in get_current_dir.
    drives_[r->letter].current = std::move(r->components);
    // Changing the directory of another drive is only remembered; the process moves when that
    // drive becomes current.
    if (r->letter == current_) follow_process_dir();
    return 1;
}

std::string drive_table::get_current_dir() const {
    // The text is "C:\" at the root and "C:\DOCS\A" further down, with no backslash at the end.
    std::string text{current_, ':', '\\'};
    const auto it = drives_.find(current_);
    if (it == drives_.end()) return text;
    for (std::size_t i = 0; i < it->second.current.size(); ++i) {
        if (i != 0) text += '\\';
        text += it->second.current[i];
    }
    return text;
}

std::string drive_table::current_host_dir() const {
    const auto it = drives_.find(current_);
    // Without a mapped current drive, the home directory stands in for it.
    if (it == drives_.end()) return home_;
    return join(it->second.root, it->second.current);
}

void drive_table::follow_process_dir() const {
    // A current directory removed meanwhile leaves the process where it was.
    const std::string dir = current_host_dir();
    if (::chdir(dir.c_str()) != 0) return;
}

std::string drive_table::join(const std::string& root, const std::vector<std::string>& parts) {
    std::string path = root;
    for (const std::string& p : parts) {
        // The test avoids a doubled slash after the root "/": "/" with {a} gives "/a", and "/home"
        // with {a} gives "/home/a". With no parts the root comes back unchanged.
        if (path.empty() || path.back() != '/') path += '/';
        path += p;
    }
    return path;
}

} // namespace mk
