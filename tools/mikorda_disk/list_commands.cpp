// info: the identification sector and the free space; ls: directory entries,
// plain, long (as OS-9's `dir e` shows them, with the link count) or as a
// whole tree.
#include <cstdio>
#include <ostream>
#include <set>

#include "mikorda_disk/commands.hpp"
#include "mikorda_disk/image_session.hpp"
#include "rbf/file_system.hpp"

namespace mk::disk {
namespace {

// Prints what an image holds without changing it; both commands open their session for reading.
// run_info works its figures out from the identification sector and the allocation map. run_ls
// resolves a path and either prints one entry for a file or hands a directory to list_tree, which
// calls itself for subdirectories and shares one set of visited sectors. The small text helpers
// build on format, whose values go to snprintf as they are, so strings have to be passed as
// c_str().
std::string format(const char* pattern, auto... values) {
    // snprintf stops at the buffer's size, so a longer text is cut at 255 characters.
    char buf[256];
    std::snprintf(buf, sizeof buf, pattern, values...);
    return buf;
}

// The year byte counts from 1900: 124, 3, 5, 14, 7 prints as 2024/03/05 1407. Fields are not
// checked, so a damaged date shows its raw numbers.
std::string date_text(const std::array<std::uint8_t, 5>& d) {
    return format("%04d/%02d/%02d %02d%02d", 1900 + d[0], d[1], d[2], d[3], d[4]);
}

// High byte, then low byte: 0x0102 prints as 1.2.
std::string owner_text(std::uint16_t owner) {
    return format("%d.%d", owner >> 8, owner & 0xFF);
}

// A unit is used only from ten of it upwards, and fractions are dropped: 10239 stays "10239
// bytes", 184320 becomes "180 KB".
std::string size_text(std::uint64_t bytes) {
    if (bytes >= (10u << 20)) return std::to_string(bytes >> 20) + " MB";
    if (bytes >= (10u << 10)) return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

void print_long_header(std::ostream& out) {
    out << " Owner    Last modified   Attributes Sector Bytecount Links Name\n"
        << "------- ----------------- ---------- ------ --------- ----- ----\n";
}

void print_entry(std::ostream& out, const rbf::listed_file& f, bool long_form) {
    const std::string note = f.name_ok ? "" : " (damaged name)";
    const std::string name = f.name + note;
    // A descriptor that could not be read gets no slash, as nothing tells whether it is a
    // directory.
    if (!long_form) {
        out << f.name << (f.fd && f.fd->is_directory() ? "/" : "") << note << '\n';
        return;
    }
    // The descriptor's sector comes from the directory entry, so it can be shown even when the
    // descriptor cannot; the fields from the descriptor become question marks.
    if (!f.fd) {
        out << format("%7s %17s %10s %6X %9s %5s ", "?", "?", "?", f.fd_lsn, "?", "?") << name
            << "  (" << f.problem << ")\n";
        return;
    }
    const rbf::file_descriptor& fd = *f.fd;
    // Sector and byte count are in hexadecimal: a file of 1000 bytes shows 3E8. The widths match
    // the rules in print_long_header.
    out << format("%7s %17s %10s %6X %9X %5u ", owner_text(fd.owner).c_str(),
                  date_text(fd.modified).c_str(), rbf::attribute_letters(fd.attributes).c_str(),
                  f.fd_lsn, fd.size, fd.links)
        << name << '\n';
}

// One directory's listing, then (recursive) each subdirectory's, each
// directory once however the entries lead.
bool list_tree(rbf::file_system& fs, std::uint32_t lsn, const std::string& path, const ls_args& a,
               std::set<std::uint32_t>& seen, bool heading, std::ostream& out, std::ostream& err) {
    auto entries = fs.list(lsn);
    if (!entries.ok()) {
        fail(err, path + ": " + entries.error());
        return false;
    }
    if (heading) out << "Directory of " << path << '\n';
    if (a.long_form) print_long_header(out);
    // The whole directory is printed before the descent begins, so a subdirectory's listing does
    // not break into its parent's.
    for (const rbf::listed_file& f : entries.value())
        print_entry(out, f, a.long_form);
    bool ok = true;
    if (!a.recursive) return ok;
    for (const rbf::listed_file& f : entries.value()) {
        if (!f.fd || !f.fd->is_directory() || !f.name_ok) continue;
        // insert reports false for a sector already in the set. Without this, an entry leading
        // back to a directory above would recurse without end.
        if (!seen.insert(f.fd_lsn).second) continue;
        out << '\n';
        // The call stands left of && so that it runs even when ok is already false: one unreadable
        // directory makes the result false, but its siblings are still listed.
        ok = list_tree(fs, f.fd_lsn, (path == "/" ? "/" : path + "/") + f.name, a, seen, true, out,
                       err) &&
             ok;
    }
    return ok;
}

} // namespace

int run_info(const common_args& a, std::ostream& out, std::ostream& err) {
    std::string error;
    auto session = image_session::open(a.image, image_access::read, a.sector_size, error, err);
    if (!session) return fail(err, error);
    rbf::volume& vol = session->vol();
    const rbf::id_sector& id = vol.id();
    // Held in 64 bits so that sectors times bytes cannot wrap: 16777215 sectors of 512 bytes are
    // more than 32 bits can count.
    const std::uint64_t ss = vol.sector_size();
    const std::uint32_t spt = id.sectors_per_track;
    const rbf::allocation_map& map = vol.map();
    std::uint64_t free_sectors = std::uint64_t{map.free_clusters()} * vol.cluster_size();
    // The last cluster may run past the disk's end: count only its sectors.
    const std::uint64_t past_end =
        std::uint64_t{map.clusters()} * vol.cluster_size() - id.total_sectors;
    // With 1001 sectors in clusters of 4, the map has 251 clusters, or 1004 sectors, so 3 lie past
    // the end. They are taken off only if the last cluster is free, since otherwise they were not
    // counted. The test for 0 clusters keeps the index from wrapping.
    if (map.clusters() > 0 && !map.in_use(map.clusters() - 1)) free_sectors -= past_end;
    out << "Disk name:       " << id.name_text() << '\n'
        << "Total sectors:   " << id.total_sectors << " of " << ss << " bytes ("
        << size_text(id.total_sectors * ss) << ")\n";
    // Rounded up, so a partly filled last track counts: 1441 sectors at 18 per track give 1458 /
    // 18 = 81. A value of 0 would divide by zero.
    if (spt != 0)
        out << "Tracks:          " << (id.total_sectors + spt - 1) / spt << " of " << spt
            << " sectors (" << unsigned{id.track_sectors} << " on track 0)\n";
    else
        out << "Tracks:          (no sectors per track given)\n";
    // The format byte is shown raw and then by its low three bits: 0x03 reads as double-sided,
    // double density, 48 tpi.
    out << "Map:             " << id.map_bytes << " bytes in " << vol.map_sectors()
        << (vol.map_sectors() == 1 ? " sector" : " sectors") << " from LSN 1\n"
        << "Cluster size:    " << vol.cluster_size()
        << (vol.cluster_size() == 1 ? " sector\n" : " sectors\n") << "Root directory:  LSN "
        << format("0x%X", id.root_lsn) << '\n'
        << "Owner:           " << owner_text(id.owner) << '\n'
        << "Attributes:      " << rbf::attribute_letters(id.attributes) << '\n'
        << "Disk id:         " << format("0x%04X", id.disk_id) << '\n'
        << "Format:          " << format("0x%02X", id.format) << " ("
        << ((id.format & 1) != 0 ? "double-sided" : "single-sided") << ", "
        << ((id.format & 2) != 0 ? "double density" : "single density") << ", "
        << ((id.format & 4) != 0 ? "96 tpi" : "48 tpi") << ")\n"
        << "Created:         " << date_text(id.created) << '\n'
        << "Free:            " << free_sectors << " sectors (" << size_text(free_sectors * ss)
        << ") of " << id.total_sectors << '\n';
    return 0;
}

int run_ls(const ls_args& a, std::ostream& out, std::ostream& err) {
    std::string error;
    auto session =
        image_session::open(a.common.image, image_access::read, a.common.sector_size, error, err);
    if (!session) return fail(err, error);
    rbf::file_system fs(session->vol(), {});
    auto lsn = fs.resolve(a.path);
    if (!lsn.ok()) return fail(err, lsn.error());
    auto fd = session->vol().read_fd(lsn.value());
    if (!fd.ok()) return fail(err, a.path + ": " + fd.error());
    // A path to a file lists just that file, through a listed_file filled in by hand. Its name is
    // the last part of the path as typed.
    if (!fd->is_directory()) {
        const auto names = rbf::path_lookup::split(a.path);
        // Only the root has no name parts, and there is then no name to print an entry under.
        if (names.empty())
            return fail(err, "/: the root directory's descriptor is not a directory");
        rbf::listed_file f;
        f.name = names.back();
        f.fd_lsn = lsn.value();
        f.fd = fd.value();
        if (a.long_form) print_long_header(out);
        print_entry(out, f, a.long_form);
        return 0;
    }
    // The starting directory counts as seen, so an entry below that leads back to it is not listed
    // again.
    std::set<std::uint32_t> seen = {lsn.value()};
    std::string shown = "/";
    // Rebuilt from the split parts, so the headings have one leading slash and single slashes
    // between names.
    for (const std::string& n : rbf::path_lookup::split(a.path))
        shown += (shown == "/" ? "" : "/") + n;
    return list_tree(fs, lsn.value(), shown, a, seen, a.recursive, out, err) ? 0 : 1;
}

} // namespace mk::disk
