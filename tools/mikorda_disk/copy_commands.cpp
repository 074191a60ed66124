// get and put: files copied out of and into an image, byte for byte or as
// text (CR line ends on the Dragon, LF on Linux), single files or whole
// trees. A get never writes outside the host directory it was given: names
// from the image are taken only when OS-9 could have made them. Ctrl-C stops
// a copy between chunks, with the image whole and no partial host file.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>

#include "mikorda_disk/commands.hpp"
#include "mikorda_disk/host_side.hpp"
#include "mikorda_disk/image_session.hpp"
#include "mikorda_disk/interruption.hpp"
#include "rbf/file_system.hpp"

namespace mk::disk {
namespace {

namespace fs = std::filesystem;

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// What every copy of one command shares.
class copier {
  public:
    // image: the image file's path, which no copy out may replace.
    copier(rbf::volume& vol, std::string image, bool text, std::ostream& err)
        : vol_(vol), files_(vol, now_date()), image_(std::move(image)), text_(text), err_(err) {}

    rbf::file_system& files() { return files_; }
    // The last name of path as its directory holds it, in its own letters'
    // case (path matches it without regard to case); as written when that
    // entry is not found.
    std::string own_name(const std::string& path, std::uint32_t lsn);
    bool is_image_dir(const std::string& path) {
        auto fd = files_.descriptor(path);
        return fd.ok() && fd->is_directory();
    }
    bool report(const std::string& message) {
        fail(err_, message);
        return false;
    }
    // The line for a copy that a signal stopped.
    bool stopped(const std::string& what) { return report(what + ": interrupted, not copied"); }

    // named: host is the file named on the command line, which may be a
    // device, a pipe or a symbolic link; the files of a tree are always
    // files of their own, beside no link that could lead out of it.
    bool get_one(const rbf::file_descriptor& fd, const std::string& os9_path,
                 const std::string& host, bool named);
    bool get_tree(std::uint32_t dir_lsn, const std::string& os9_path, const fs::path& host,
                  std::set<std::uint32_t>& seen);
    bool put_one(const std::string& host, const std::string& os9_path);
    // open_dirs: the host directories being copied, from the top down (as
    // their real paths), so that a link back up to one is not followed.
    bool put_tree(const fs::path& host, const std::string& os9_path,
                  std::vector<fs::path>& open_dirs);

  private:
    rbf::volume& vol_;
    rbf::file_system files_;
    std::string image_;
    bool text_;
    std::ostream& err_;
    interruption signals_;
};

std::string copier::own_name(const std::string& path, std::uint32_t lsn) {
    const auto names = rbf::path_lookup::split(path);
    if (names.empty()) return {};
    const std::string& last = names.back();
    if (last == "." || last == "..") return last;
    std::string parent = "/";
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
        parent = join(parent, names[i]);
    auto dir = files_.resolve(parent);
    if (!dir.ok()) return last;
    auto entries = files_.list(dir.value());
    if (!entries.ok()) return last;
    for (const rbf::listed_file& f : entries.value())
        if (f.name_ok && f.fd_lsn == lsn && rbf::names_match(f.name, last)) return f.name;
    return last;
}

bool copier::get_one(const rbf::file_descriptor& fd, const std::string& os9_path,
                     const std::string& host, bool named) {
    if (signals_.pending()) return stopped(os9_path);
    std::error_code ec;
    if (fs::equivalent(host, image_, ec)) return report(host + ": is the image itself; not copied");
    host_output output;
    std::string error;
    if (!output.open(host, named, error)) return report(error);
    rbf::status s = rbf::success();
    if (text_) {
        auto bytes = vol_.read_all(fd, 0xFFFFFFFFu);
        if (!bytes.ok()) return report(os9_path + ": " + bytes.error());
        const auto converted = from_os9_text(bytes.value());
        if (!output.write(converted)) s = rbf::failure{"cannot write " + host};
    } else {
        s = vol_.read_contents(fd, [&](std::span<const std::uint8_t> chunk) {
            return !signals_.pending() && output.write(chunk);
        });
    }
    if (signals_.pending()) return stopped(os9_path);
    if (!s.ok()) return report(os9_path + ": " + s.error());
    if (!output.commit(time_of(fd.modified), error)) return report(error);
    return true;
}

bool copier::get_tree(std::uint32_t dir_lsn, const std::string& os9_path, const fs::path& host,
                      std::set<std::uint32_t>& seen) {
    std::error_code ec;
    fs::create_directory(host, ec);
    if (!fs::is_directory(host, ec)) return report(host.string() + ": cannot make the directory");
    auto entries = files_.list(dir_lsn);
    if (!entries.ok()) return report(os9_path + ": " + entries.error());
    bool ok = true;
    for (const rbf::listed_file& f : entries.value()) {
        if (signals_.pending()) return stopped(os9_path);
        const std::string path = join(os9_path, f.name);
        std::string why;
        if (!f.name_ok || !rbf::valid_name(f.name, &why)) {
            ok = report(path + ": not copied, its name is damaged") && ok;
            continue;
        }
        if (!f.fd) {
            ok = report(path + ": " + f.problem) && ok;
            continue;
        }
        if (f.fd->is_directory()) {
            if (!seen.insert(f.fd_lsn).second) continue;
            ok = get_tree(f.fd_lsn, path, host / f.name, seen) && ok;
        } else {
            ok = get_one(*f.fd, path, (host / f.name).string(), false) && ok;
        }
    }
    return ok;
}

bool copier::put_one(const std::string& host, const std::string& os9_path) {
    if (signals_.pending()) return stopped(host);
    host_input input;
    std::string error;
    if (!input.open(host, error)) return report(error);
    rbf::new_file info;
    if (input.executable()) info.attributes |= rbf::attr::execute | rbf::attr::public_execute;
    info.modified = os9_date_of(input.modified());
    info.created = info.modified;
    std::vector<std::uint8_t> converted;
    std::uint64_t size = input.size();
    if (text_) {
        auto bytes = input.read_all();
        if (!bytes) return report(host + ": cannot be read");
        converted = to_os9_text(*bytes);
        size = converted.size();
    }
    std::size_t at = 0;
    auto put = files_.put_file(
        os9_path, size,
        [&](std::span<std::uint8_t> out) {
            if (signals_.pending()) return false;
            if (!text_) return input.read(out);
            std::copy_n(converted.begin() + static_cast<std::ptrdiff_t>(at), out.size(),
                        out.begin());
            at += out.size();
            return true;
        },
        info);
    if (!put.ok() && signals_.pending()) return stopped(host);
    if (!put.ok()) return report(put.error());
    return true;
}

bool copier::put_tree(const fs::path& host, const std::string& os9_path,
                      std::vector<fs::path>& open_dirs) {
    std::error_code ec;
    const fs::path real = fs::canonical(host, ec);
    if (ec) return report(host.string() + ": " + ec.message());
    if (std::find(open_dirs.begin(), open_dirs.end(), real) != open_dirs.end())
        return report(host.string() + ": not copied, it leads back to a directory being copied");
    if (!is_image_dir(os9_path)) {
        auto made = files_.make_directory(os9_path);
        if (!made.ok()) return report(made.error());
    }
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    if (ec) return report(host.string() + ": " + ec.message());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    bool ok = true;
    open_dirs.push_back(real);
    for (const fs::directory_entry& e : entries) {
        if (signals_.pending()) {
            ok = stopped(host.string());
            break;
        }
        const std::string target = join(os9_path, e.path().filename().string());
        if (e.is_directory(ec))
            ok = put_tree(e.path(), target, open_dirs) && ok;
        else if (e.is_regular_file(ec))
            ok = put_one(e.path().string(), target) && ok;
        else
            ok = report(e.path().string() + ": not copied, not a regular file") && ok;
    }
    open_dirs.pop_back();
    return ok;
}

} // namespace

int run_get(const get_args& a, std::ostream&, std::ostream& err) {
    std::string error;
    auto session =
        image_session::open(a.common.image, image_access::read, a.common.sector_size, error, err);
    if (!session) return fail(err, error);
    copier copy(session->vol(), a.common.image, a.text, err);
    auto lsn = copy.files().resolve(a.path);
    if (!lsn.ok()) return fail(err, lsn.error());
    auto fd = session->vol().read_fd(lsn.value());
    if (!fd.ok()) return fail(err, a.path + ": " + fd.error());
    std::string host = a.host;
    const std::string name = copy.own_name(a.path, lsn.value());
    if (fd->is_directory()) {
        if (!a.recursive) return fail(err, a.path + ": is a directory (get -R copies a tree)");
        if (host == "-") return fail(err, "a directory cannot go to standard output");
        const bool named = !name.empty() && name != "." && name != "..";
        std::error_code ec;
        if (host.empty()) {
            if (!named) return fail(err, "name the host directory to copy " + a.path + " into");
            host = name;
        } else if (named && fs::is_directory(host, ec)) {
            // Into a directory that is there already, as put -R and cp -R go.
            host = (fs::path(host) / name).string();
        }
        std::set<std::uint32_t> seen = {lsn.value()};
        return copy.get_tree(lsn.value(), a.path, host, seen) ? 0 : 1;
    }
    if (name.empty()) return fail(err, "/: the root directory's descriptor is not a directory");
    if (host.empty()) host = name;
    std::error_code ec;
    if (host != "-" && fs::is_directory(host, ec)) host = (fs::path(host) / name).string();
    return copy.get_one(fd.value(), a.path, host, true) ? 0 : 1;
}

int run_put(const put_args& a, std::ostream&, std::ostream& err) {
    std::string error;
    auto session =
        image_session::open(a.common.image, image_access::change, a.common.sector_size, error, err);
    if (!session) return fail(err, error);
    copier copy(session->vol(), a.common.image, a.text, err);
    std::string target = a.path;
    std::error_code ec;
    if (fs::is_directory(a.host, ec)) {
        if (!a.recursive) return fail(err, a.host + ": is a directory (put -R copies a tree)");
        if (copy.is_image_dir(target)) {
            fs::path host_dir = fs::path(a.host).lexically_normal();
            if (host_dir.filename().empty()) host_dir = host_dir.parent_path();
            const std::string inside = host_dir.filename().string();
            if (!inside.empty() && inside != "." && inside != "..") target = join(target, inside);
        }
        std::vector<fs::path> open_dirs;
        return copy.put_tree(a.host, target, open_dirs) ? 0 : 1;
    }
    if (copy.is_image_dir(target))
        target = join(target, fs::path(a.host).filename().string());
    else if (target.ends_with('/'))
        return fail(err, target + (copy.files().resolve(target).ok() ? ": not a directory"
                                                                     : ": no such directory"));
    return copy.put_one(a.host, target) ? 0 : 1;
}

} // namespace mk::disk
