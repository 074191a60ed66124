// get and put: files copied out of and into an image, byte for byte or as
// text (CR line ends on the Dragon, LF on Linux), single files or whole
// trees. A get never writes outside the host directory it was given: names
// from the image are taken only when OS-9 could have made them.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>

#include "mikorda_disk/commands.hpp"
#include "mikorda_disk/host_side.hpp"
#include "mikorda_disk/image_session.hpp"
#include "rbf/file_system.hpp"

namespace mk::disk {
namespace {

namespace fs = std::filesystem;

bool report(std::ostream& err, const std::string& message) {
    fail(err, message);
    return false;
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string last_name(const std::string& path) {
    const auto names = rbf::path_lookup::split(path);
    return names.empty() ? std::string() : names.back();
}

bool is_image_dir(rbf::file_system& files, const std::string& path) {
    auto fd = files.descriptor(path);
    return fd.ok() && fd->is_directory();
}

bool get_one(rbf::volume& vol, const rbf::file_descriptor& fd, const std::string& os9_path,
             const std::string& host, bool text, std::ostream& err) {
    host_output output;
    std::string error;
    if (!output.open(host, error)) return report(err, error);
    rbf::status s = rbf::success();
    if (text) {
        auto bytes = vol.read_all(fd, 0xFFFFFFFFu);
        if (!bytes.ok()) return report(err, os9_path + ": " + bytes.error());
        const auto converted = from_os9_text(bytes.value());
        if (!output.write(converted)) s = rbf::failure{"cannot write " + host};
    } else {
        s = vol.read_contents(
            fd, [&](std::span<const std::uint8_t> chunk) { return output.write(chunk); });
    }
    if (!s.ok()) return report(err, os9_path + ": " + s.error());
    if (!output.commit(time_of(fd.modified), error)) return report(err, error);
    return true;
}

bool get_tree(rbf::file_system& files, rbf::volume& vol, std::uint32_t dir_lsn,
              const std::string& os9_path, const fs::path& host, bool text,
              std::set<std::uint32_t>& seen, std::ostream& err) {
    std::error_code ec;
    fs::create_directory(host, ec);
    if (!fs::is_directory(host)) return report(err, host.string() + ": cannot make the directory");
    auto entries = files.list(dir_lsn);
    if (!entries.ok()) return report(err, os9_path + ": " + entries.error());
    bool ok = true;
    for (const rbf::listed_file& f : entries.value()) {
        const std::string path = join(os9_path, f.name);
        std::string why;
        if (!f.name_ok || !rbf::valid_name(f.name, &why)) {
            ok = report(err, path + ": not copied, its name is damaged") && ok;
            continue;
        }
        if (!f.fd) {
            ok = report(err, path + ": " + f.problem) && ok;
            continue;
        }
        if (f.fd->is_directory()) {
            if (!seen.insert(f.fd_lsn).second) continue;
            ok = get_tree(files, vol, f.fd_lsn, path, host / f.name, text, seen, err) && ok;
        } else {
            ok = get_one(vol, *f.fd, path, (host / f.name).string(), text, err) && ok;
        }
    }
    return ok;
}

rbf::new_file new_file_for(const host_input& input) {
    rbf::new_file info;
    if (input.executable()) info.attributes |= rbf::attr::execute | rbf::attr::public_execute;
    info.modified = os9_date_of(input.modified());
    info.created = info.modified;
    return info;
}

bool put_one(rbf::file_system& files, const std::string& host, const std::string& os9_path,
             bool text, std::ostream& err) {
    host_input input;
    std::string error;
    if (!input.open(host, error)) return report(err, error);
    const rbf::new_file info = new_file_for(input);
    if (text) {
        auto bytes = input.read_all();
        if (!bytes) return report(err, host + ": cannot be read");
        const auto converted = to_os9_text(*bytes);
        std::size_t at = 0;
        auto put = files.put_file(
            os9_path, converted.size(),
            [&](std::span<std::uint8_t> out) {
                std::copy_n(converted.begin() + static_cast<std::ptrdiff_t>(at), out.size(),
                            out.begin());
                at += out.size();
                return true;
            },
            info);
        if (!put.ok()) return report(err, put.error());
        return true;
    }
    auto put = files.put_file(
        os9_path, input.size(), [&](std::span<std::uint8_t> out) { return input.read(out); }, info);
    if (!put.ok()) return report(err, put.error());
    return true;
}

bool put_tree(rbf::file_system& files, const fs::path& host, const std::string& os9_path, bool text,
              std::ostream& err) {
    if (!is_image_dir(files, os9_path)) {
        auto made = files.make_directory(os9_path);
        if (!made.ok()) return report(err, made.error());
    }
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    if (ec) return report(err, host.string() + ": " + ec.message());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    bool ok = true;
    for (const fs::directory_entry& e : entries) {
        const std::string name = e.path().filename().string();
        const std::string target = join(os9_path, name);
        if (e.is_directory(ec))
            ok = put_tree(files, e.path(), target, text, err) && ok;
        else if (e.is_regular_file(ec))
            ok = put_one(files, e.path().string(), target, text, err) && ok;
        else
            ok = report(err, e.path().string() + ": not copied, not a regular file") && ok;
    }
    return ok;
}

} // namespace

int run_get(const get_args& a, std::ostream&, std::ostream& err) {
    std::string error;
    auto session =
        image_session::open(a.common.image, image_access::read, a.common.sector_size, error, err);
    if (!session) return fail(err, error);
    rbf::volume& vol = session->vol();
    rbf::file_system files(vol, now_date());
    auto lsn = files.resolve(a.path);
    if (!lsn.ok()) return fail(err, lsn.error());
    auto fd = vol.read_fd(lsn.value());
    if (!fd.ok()) return fail(err, a.path + ": " + fd.error());
    std::string host = a.host;
    const std::string name = last_name(a.path);
    if (fd->is_directory()) {
        if (!a.recursive) return fail(err, a.path + ": is a directory (get -R copies a tree)");
        if (host == "-") return fail(err, "a directory cannot go to standard output");
        if (host.empty()) {
            if (name.empty() || name == "." || name == "..")
                return fail(err, "name the host directory to copy " + a.path + " into");
            host = name;
        }
        std::set<std::uint32_t> seen = {lsn.value()};
        return get_tree(files, vol, lsn.value(), a.path, host, a.text, seen, err) ? 0 : 1;
    }
    if (host.empty()) host = name;
    if (host != "-" && fs::is_directory(host)) host = (fs::path(host) / name).string();
    return get_one(vol, fd.value(), a.path, host, a.text, err) ? 0 : 1;
}

int run_put(const put_args& a, std::ostream&, std::ostream& err) {
    std::string error;
    auto session =
        image_session::open(a.common.image, image_access::change, a.common.sector_size, error, err);
    if (!session) return fail(err, error);
    rbf::file_system files(session->vol(), now_date());
    const std::string base = fs::path(a.host).filename().string();
    std::string target = a.path;
    std::error_code ec;
    if (fs::is_directory(a.host, ec)) {
        if (!a.recursive) return fail(err, a.host + ": is a directory (put -R copies a tree)");
        if (is_image_dir(files, target)) {
            fs::path host_dir = fs::path(a.host).lexically_normal();
            if (host_dir.filename().empty()) host_dir = host_dir.parent_path();
            const std::string inside = host_dir.filename().string();
            if (!inside.empty() && inside != "." && inside != "..") target = join(target, inside);
        }
        return put_tree(files, a.host, target, a.text, err) ? 0 : 1;
    }
    if (is_image_dir(files, target)) target = join(target, base);
    return put_one(files, a.host, target, a.text, err) ? 0 : 1;
}

} // namespace mk::disk
