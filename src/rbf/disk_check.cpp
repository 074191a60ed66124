// The walk over every directory and descriptor, and the map compared with it.
#include "rbf/disk_check.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "rbf/directory.hpp"

namespace mk::rbf {
namespace {

// No cluster has been claimed yet.
constexpr std::uint32_t nobody = 0;
// The identification sector and the map.
constexpr std::uint32_t system_owner = 0xFFFFFFFF;

std::string hex(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

std::string sector_range(std::uint64_t first, std::uint64_t last) {
    return first == last ? "sector " + hex(first) : "sectors " + hex(first) + "-" + hex(last);
}

// At most this many lines for each kind of map problem; the rest are counted.
constexpr std::size_t max_lines_per_kind = 20;

} // namespace

struct disk_check::walk_state {
    std::vector<std::uint32_t> owner; // per cluster: the descriptor LSN that uses it
    std::unordered_set<std::uint32_t> visited;
    // An entry as found: in the directory at holder, at byte offset.
    struct found_entry {
        std::uint32_t holder;
        std::uint64_t offset;
        dir_entry entry;
        std::string path;
    };
    // Per directory LSN: the entries that lead to it, in the order the walk
    // met them, and its ".." entry.
    std::map<std::uint32_t, std::vector<found_entry>> dir_refs;
    // The same for files: more entries than the descriptor's link count are
    // a move cut off part-way (rm of one would free what the other shows).
    std::map<std::uint32_t, std::vector<found_entry>> file_refs;
    std::map<std::uint32_t, found_entry> parent_entries;
    std::deque<std::pair<std::uint32_t, std::string>> dirs; // to walk: LSN, path
    std::uint32_t shared_lines = 0;
    // A directory the walk could not read, or an entry it could not follow:
    // what lies below may still use clusters the walk did not see.
    bool partial = false;
    // Sectors that two descriptors use (or a file uses for its descriptor
    // and its bytes): which entries are the real ones is then not known.
    bool cross_linked = false;
    bool past_map = false; // something uses sectors the map does not cover
    // Directories in the order the walk reached them (the root first).
    std::unordered_map<std::uint32_t, std::size_t> order;
    // Who uses each sector of the clusters the disk's own sectors share.
    std::unordered_map<std::uint32_t, std::uint32_t> system_sectors;
    check_report report;
};

void disk_check::mark_sectors(walk_state& w, std::uint64_t lsn, std::uint64_t n,
                              std::uint32_t owner, const std::string& path) {
    if (n == 0) return;
    const std::uint32_t first = vol_.cluster_of(static_cast<std::uint32_t>(lsn));
    const std::uint32_t last = vol_.cluster_of(static_cast<std::uint32_t>(lsn + n - 1));
    // what: "cluster", or "sector" where sectors are told apart.
    const auto shared = [&](const char* what, std::uint64_t at, std::uint32_t other) {
        if (w.shared_lines < max_lines_per_kind)
            w.report.problems.push_back(path + ": the " + what + " at " + hex(at) +
                                        " is also used by the file whose descriptor is at " +
                                        hex(other));
        ++w.shared_lines;
        w.cross_linked = true;
    };
    if (last >= w.owner.size() && !w.past_map) {
        // The map is shorter than the disk: who else uses these sectors
        // cannot be told.
        w.past_map = true;
        w.cross_linked = true;
        w.report.problems.push_back(path + ": uses sectors past the end of the allocation map");
    }
    for (std::uint32_t c = first; c <= last && c < w.owner.size(); ++c) {
        if (w.owner[c] == nobody) {
            w.owner[c] = owner;
        } else if (w.owner[c] == system_owner) {
            // The map's last cluster may hold descriptors and bytes past the
            // map (read_fd and the segment checks keep them there): who uses
            // it is told sector by sector.
            const std::uint64_t from = std::max<std::uint64_t>(lsn, vol_.first_sector(c));
            const std::uint64_t to =
                std::min<std::uint64_t>(lsn + n, vol_.first_sector(c) + vol_.cluster_size());
            for (std::uint64_t sector = from; sector < to; ++sector) {
                const auto [at, fresh] =
                    w.system_sectors.emplace(static_cast<std::uint32_t>(sector), owner);
                if (!fresh && at->second != owner) shared("sector", sector, at->second);
            }
        } else if (w.owner[c] != owner) {
            shared("cluster", vol_.first_sector(c), w.owner[c]);
        }
    }
}

bool disk_check::visit_descriptor(walk_state& w, std::uint32_t lsn, const std::string& path,
                                  bool expect_dir) {
    auto fd = vol_.read_fd(lsn);
    if (!fd.ok()) {
        w.report.problems.push_back(path + ": the entry leads nowhere (" + fd.error() + ")");
        if (expect_dir) w.partial = true;
        return false;
    }
    mark_sectors(w, lsn, 1, lsn, path);
    bool segments_ok = true;
    for (const segment& s : fd->segments) {
        if (!vol_.in_data_area(s.lsn, s.sectors)) {
            w.report.problems.push_back(path + ": a segment (" + std::to_string(s.sectors) +
                                        " sectors at " + hex(s.lsn) +
                                        ") lies past the end of the disk or in its map");
            segments_ok = false;
            continue;
        }
        if (s.lsn <= lsn && lsn < std::uint64_t{s.lsn} + s.sectors) {
            w.report.problems.push_back(path + ": a segment (" + std::to_string(s.sectors) +
                                        " sectors at " + hex(s.lsn) + ") holds its own descriptor");
            w.cross_linked = true;
        }
        mark_sectors(w, s.lsn, s.sectors, lsn, path);
    }
    if (segments_ok && fd->size > fd->allocated_sectors() * vol_.sector_size())
        w.report.problems.push_back(path + ": its size (" + std::to_string(fd->size) +
                                    " bytes) is larger than its segments hold");
    if (fd->is_directory()) {
        ++w.report.directories;
        w.order.emplace(lsn, w.order.size());
        if (segments_ok)
            w.dirs.emplace_back(lsn, path);
        else
            w.partial = true;
        return true;
    }
    ++w.report.files;
    if (expect_dir) {
        w.report.problems.push_back(path + ": the root directory's descriptor is not a directory");
        w.partial = true;
    }
    return false;
}

check_report disk_check::run() {
    walk_state w;
    const std::uint32_t clusters = vol_.map().clusters();
    w.owner.assign(clusters, nobody);
    // LSN 0 and the map belong to the disk itself.
    for (std::uint32_t c = 0; c <= vol_.cluster_of(vol_.map_sectors()) && c < clusters; ++c)
        w.owner[c] = system_owner;
    w.visited.insert(vol_.root_lsn());
    visit_descriptor(w, vol_.root_lsn(), "/", true);
    while (!w.dirs.empty()) {
        const auto [dir_lsn, dir_path] = w.dirs.front();
        w.dirs.pop_front();
        auto dir = directory::load(vol_, dir_lsn);
        if (!dir.ok()) {
            w.report.problems.push_back(dir_path + ": " + dir.error());
            w.partial = true;
            continue;
        }
        const std::string prefix = dir_path == "/" ? "/" : dir_path + "/";
        bool has_self = false, has_parent = false;
        for (const listed_entry& e : dir->entries()) {
            if (!e.name) {
                w.report.problems.push_back(prefix + "?: an entry at byte " +
                                            std::to_string(e.offset) +
                                            " has a name without its end mark");
                w.partial = true;
                continue;
            }
            const std::string path = prefix + shown_name(*e.name);
            const std::uint32_t lsn = e.entry.fd_lsn;
            if (*e.name == ".") {
                // "." leads to the directory itself.
                has_self = true;
                if (lsn != dir_lsn) {
                    w.report.problems.push_back(path + ": leads to LSN " + hex(lsn) +
                                                ", not to its own directory's descriptor at " +
                                                hex(dir_lsn));
                    ++w.report.mendable;
                    w.report.entry_fixes.push_back(
                        {dir_lsn, e.offset, dir_entry::make(".", dir_lsn)});
                }
                continue;
            }
            if (*e.name == "..") {
                // Judged once the walk knows every entry that leads here.
                has_parent = true;
                w.parent_entries.emplace(dir_lsn,
                                         walk_state::found_entry{dir_lsn, e.offset, e.entry, path});
                continue;
            }
            if (!vol_.in_data_area(lsn, 1)) {
                w.report.problems.push_back(path + ": the entry leads nowhere (LSN " + hex(lsn) +
                                            " is outside the disk's data area)");
                continue;
            }
            const walk_state::found_entry found{dir_lsn, e.offset, e.entry, path};
            if (!w.visited.insert(lsn).second) {
                // A second way to a directory: a move cut off, or a loop.
                auto fd = vol_.read_fd(lsn);
                if (fd.ok()) (fd->is_directory() ? w.dir_refs : w.file_refs)[lsn].push_back(found);
                continue;
            }
            (visit_descriptor(w, lsn, path, false) ? w.dir_refs : w.file_refs)[lsn].push_back(
                found);
        }
        if (!has_parent) w.report.problems.push_back(prefix + "..: the entry is missing");
        if (!has_self) w.report.problems.push_back(prefix + ".: the entry is missing");
    }
    settle_directory_entries(w);
    if (w.cross_linked && !w.report.entry_fixes.empty()) {
        // An entry rewritten in a sector another file shares would change
        // that file too: the entries are left as they are.
        w.report.mendable -= static_cast<std::uint32_t>(w.report.entry_fixes.size());
        w.report.entry_fixes.clear();
        w.report.problems.push_back("the entries above are left as they are: files share "
                                    "sectors, so which entries are the real ones is not known");
    }

    // The map against the walk.
    const allocation_map& map = vol_.map();
    w.report.walked_map = map;
    std::size_t unmarked_lines = 0, unused_lines = 0;
    auto report_run = [&](bool used_kind, std::uint32_t from, std::uint32_t to) {
        std::size_t& lines = used_kind ? unmarked_lines : unused_lines;
        if (used_kind || !w.partial) {
            ++w.report.mendable;
            w.report.map_differs = true;
        } else {
            w.report.unused_kept = true;
        }
        if (lines++ < max_lines_per_kind)
            w.report.problems.push_back(
                sector_range(
                    vol_.first_sector(from),
                    std::min<std::uint64_t>(vol_.first_sector(to) + vol_.cluster_size() - 1,
                                            vol_.total_sectors() - 1)) +
                (used_kind ? ": used but not marked in the map"
                           : ": marked in the map but used by nothing"));
    };
    for (int kind = 0; kind < 2; ++kind) {
        const bool used_kind = kind == 0;
        std::int64_t start = -1;
        for (std::uint32_t c = 0; c <= clusters; ++c) {
            bool fault = false;
            if (c < clusters) {
                const bool used = w.owner[c] != nobody;
                fault = used_kind ? used && !map.in_use(c) : !used && map.in_use(c);
            }
            if (fault && start < 0) start = c;
            if (!fault && start >= 0) {
                report_run(used_kind, static_cast<std::uint32_t>(start), c - 1);
                start = -1;
            }
        }
    }
    if (unmarked_lines > max_lines_per_kind)
        w.report.problems.push_back("... " + std::to_string(unmarked_lines - max_lines_per_kind) +
                                    " more stretches used but not marked in the map");
    if (unused_lines > max_lines_per_kind)
        w.report.problems.push_back("... " + std::to_string(unused_lines - max_lines_per_kind) +
                                    " more stretches marked in the map but used by nothing");
    if (w.shared_lines > max_lines_per_kind)
        w.report.problems.push_back("... " + std::to_string(w.shared_lines - max_lines_per_kind) +
                                    " more clusters used twice");
    if (!map.tail_bits_set()) {
        w.report.problems.push_back("the map's bits past the last cluster are not all set");
        ++w.report.mendable;
        w.report.map_differs = true;
    }
    // After a partial walk the map only gains bits: a cluster the walk did
    // not see in use may belong to a file below what it could not read.
    for (std::uint32_t c = 0; c < clusters; ++c)
        w.report.walked_map.mark(c, 1, w.owner[c] != nobody || (w.partial && map.in_use(c)));
    w.report.walked_map.set_tail_bits();
    return std::move(w.report);
}

void disk_check::settle_directory_entries(walk_state& w) {
    const std::uint32_t root = vol_.root_lsn();
    // An entry too many: said, and freed by the repair.
    const auto free_extra = [&w](const walk_state::found_entry& e, const std::string& why) {
        w.report.problems.push_back(e.path + why);
        ++w.report.mendable;
        w.report.entry_fixes.push_back({e.holder, e.offset, free_mark(e.entry)});
    };
    // Per directory: the directory whose entry for it stays (the root is
    // its own parent, and has no entry of its own to keep).
    std::map<std::uint32_t, std::uint32_t> kept_parent = {{root, root}};
    // Whether the directory at holder was reached before the one at dir.
    // A kept entry always lies in such a directory, so every directory keeps
    // a way up to the root (never a loop, nor a ring of directories that
    // keep each other's entries).
    const auto reached_before = [&w](std::uint32_t holder, std::uint32_t dir) {
        const auto h = w.order.find(holder), d = w.order.find(dir);
        return h != w.order.end() && d != w.order.end() && h->second < d->second;
    };
    for (auto& [lsn, refs] : w.dir_refs) {
        // The entry to keep: the one in the directory that ".." names (a
        // move cut off after ".." changed has it in the new place) if that
        // directory was reached first, else the first the walk met (the
        // walk reached the directory through it).
        const auto up = w.parent_entries.find(lsn);
        std::size_t keep = refs.size();
        if (lsn != root) {
            keep = 0;
            for (std::size_t i = 0; up != w.parent_entries.end() && i < refs.size(); ++i)
                if (refs[i].holder == up->second.entry.fd_lsn &&
                    reached_before(refs[i].holder, lsn)) {
                    keep = i;
                    break;
                }
            kept_parent.emplace(lsn, refs[keep].holder);
        }
        for (std::size_t i = 0; i < refs.size(); ++i)
            if (i != keep)
                free_extra(refs[i], ": leads to a directory reached before (a loop or a "
                                    "second entry)");
    }
    // A file keeps as many entries as its descriptor counts links (one at
    // least), the first the walk met.
    for (const auto& [lsn, refs] : w.file_refs) {
        if (refs.size() < 2) continue;
        auto fd = vol_.read_fd(lsn);
        if (!fd.ok()) continue;
        const std::size_t keep = std::max<std::size_t>(1, fd->links);
        for (std::size_t i = keep; i < refs.size(); ++i)
            free_extra(refs[i], ": a second entry for the file " + refs[0].path +
                                    " (its descriptor counts " + std::to_string(fd->links) +
                                    " link" + (fd->links == 1 ? "" : "s") + ")");
    }
    // ".." leads to the directory above: "chd .." and full path names rely on it.
    for (const auto& [lsn, up] : w.parent_entries) {
        const auto want = kept_parent.find(lsn);
        if (want == kept_parent.end() || up.entry.fd_lsn == want->second) continue;
        w.report.problems.push_back(up.path + ": leads to LSN " + hex(up.entry.fd_lsn) +
                                    ", not to the descriptor of the directory above at " +
                                    hex(want->second));
        ++w.report.mendable;
        w.report.entry_fixes.push_back({lsn, up.offset, dir_entry::make("..", want->second)});
    }
}

status disk_check::repair(const check_report& report) {
    for (const entry_fix& fix : report.entry_fixes) {
        auto dir = directory::load(vol_, fix.dir_lsn);
        if (!dir.ok()) return dir.as_failure();
        const status step = dir->rewrite_entry(vol_, fix.offset, fix.entry, std::nullopt);
        if (!step.ok()) return step;
    }
    if (!report.entry_fixes.empty()) {
        const status step = vol_.sync();
        if (!step.ok()) return step;
    }
    if (!report.map_differs) return success();
    vol_.map() = report.walked_map;
    const status f = vol_.flush_map();
    if (!f.ok()) return f;
    return vol_.sync();
}

} // namespace mk::rbf
