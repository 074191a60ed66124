// The file operations, each planned in memory and then written in an order
// that a cut-off run cannot turn into lost data (see the header).
#include "rbf/file_system.hpp"

#include <algorithm>

namespace mk::rbf {
namespace {

// Carries out listing, reading, writing, making, moving and removing of files on one volume. A
// path is resolved through lookup_ to a directory and a name, and clusters are claimed in the
// volume's map in memory. Operations that allocate copy that map first, so that a refusal or a
// failed write can put it back. commit_map brings the map to disk before new clusters are filled,
// and an entry is changed only after what it points at is synced. Removal runs the other way: the
// entry goes first, then let_go lowers the link count or frees the sectors.
constexpr std::size_t chunk_bytes = 1 << 20;
// How far a move walks up through ".." entries looking for itself.
constexpr int max_depth = 4096;

// Adds no quotation marks; it makes a std::string of the view so that messages can be joined to it
// with +.
std::string quoted(std::string_view path) {
    return std::string(path);
}

// "/", "" and "//": the root, which has no entry of its own to change.
bool is_root(std::string_view path) {
    return path_lookup::split(path).empty();
}

} // namespace

result<file_descriptor> file_system::descriptor(std::string_view path) {
    auto lsn = lookup_.resolve(path);
    if (!lsn.ok()) return lsn.as_failure();
    return vol_.read_fd(lsn.value());
}

result<std::vector<listed_file>> file_system::list(std::uint32_t dir_lsn) {
    auto dir = directory::load(vol_, dir_lsn);
    if (!dir.ok()) return dir.as_failure();
    std::vector<listed_file> out;
    for (const listed_entry& e : dir->entries()) {
        listed_file f;
        f.fd_lsn = e.entry.fd_lsn;
        if (e.name) {
            if (*e.name == "." || *e.name == "..") continue;
            // A name with control characters is shown without them, and
            // counts as damaged: OS-9 makes no such name.
            f.name = shown_name(*e.name);
            f.name_ok = f.name == *e.name;
        } else {
            f.name_ok = false;
            // No name could be decoded, so one is pieced together for display: bit 7 is dropped
            // from each byte (0xF2 becomes 'r'), and a byte whose low seven bits are 0 ends it.
            std::string raw;
            for (std::uint8_t b : e.entry.raw_name) {
                if ((b & 0x7F) == 0) break;
                raw.push_back(static_cast<char>(b & 0x7F));
            }
            f.name = shown_name(raw);
        }
        // A descriptor that cannot be read does not end the listing: the entry is still returned,
        // with the reason in problem, so that damaged entries stay visible.
        auto fd = vol_.read_fd(e.entry.fd_lsn);
        if (fd.ok())
            f.fd = fd.value();
        else
            f.problem = fd.error();
        out.push_back(std::move(f));
    }
    return out;
}

status file_system::read_file(std::uint32_t fd_lsn, const byte_sink& sink) {
    auto fd = vol_.read_fd(fd_lsn);
    if (!fd.ok()) return fd.as_failure();
    return vol_.read_contents(fd.value(), sink);
}

// Turns cluster runs into sector segments. With 8 sectors to a cluster, a first run of 2 clusters
// at cluster 10 covers sectors 80 to 95; sector 80 is the descriptor, so the segment starts at 81
// and holds 15. A following run of 1 cluster at 12 starts at 96, just where that segment ends, and
// is joined to it, giving 23 sectors.
std::vector<segment> file_system::segments_for(const std::vector<cluster_run>& runs) const {
    std::vector<segment> segs;
    const std::uint32_t bit = vol_.cluster_size();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::uint64_t first = std::uint64_t{runs[i].first} * bit;
        // The last cluster may reach past the end of the disk when the sector count is no multiple
        // of the cluster size, so the run is cut at total_sectors.
        std::uint64_t end = std::min<std::uint64_t>(first + std::uint64_t{runs[i].count} * bit,
                                                    vol_.total_sectors());
        if (i == 0) ++first; // the descriptor
        // Nothing is left of a run that held only the descriptor, which happens with one-sector
        // clusters, or of one that lies wholly past the end of the disk.
        if (end <= first) continue;
        // Runs are found at most max_segment_sectors long, but the clip to
        // the disk keeps them so anyway.
        if (!segs.empty() && segs.back().lsn + std::uint64_t{segs.back().sectors} == first &&
            segs.back().sectors + (end - first) <= max_segment_sectors)
            segs.back().sectors += static_cast<std::uint32_t>(end - first);
        else
            segs.push_back(
                {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end - first)});
    }
    return segs;
}

// Claims clusters for the given number of sectors, the descriptor's included, and marks them in
// the map in memory only. The checks all come before the marking, so a failure leaves the map
// untouched; after success the caller must either commit_map or undo_map.
result<std::vector<cluster_run>> file_system::allocate(std::uint64_t sectors, const char* what) {
    const std::uint32_t bit = vol_.cluster_size();
    // Rounded up to whole clusters: 5 sectors at 8 to a cluster take 1 cluster, 9 take 2.
    const std::uint64_t clusters = (sectors + bit - 1) / bit;
    allocation_map& map = vol_.map();
    // The sectors up to the map's end are never handed out, whatever the
    // map says.
    const std::uint32_t reserved = vol_.cluster_of(vol_.map_sectors()) + 1;
    // The reserved clusters are marked in a copy, so that the search avoids them and the free
    // count leaves them out, while the volume's own map is not changed by this.
    allocation_map search = map;
    search.mark(0, reserved, true);
    const std::uint32_t free = search.free_clusters();
    if (clusters > free)
        return failure{std::string("not enough free space on the disk: ") + what + " needs " +
                       std::to_string(clusters * bit) + " sectors, " +
                       std::to_string(std::uint64_t{free} * bit) + " are free"};
    // A run may not exceed what one segment can count. The minimum of 1 keeps the limit from
    // becoming 0 when a single cluster is larger than max_segment_sectors.
    const std::uint32_t max_run = std::max<std::uint32_t>(1, max_segment_sectors / bit);
    // One run more than the segment limit is allowed, because a first run of a single sector is
    // used up by the descriptor and gives no segment. The exact limit is checked on the segments
    // just below.
    const auto runs =
        search.find_free(static_cast<std::uint32_t>(clusters), max_run, max_segments + 1);
    if (!runs || segments_for(*runs).size() > max_segments)
        return failure{std::string("the disk's free space is too scattered: ") + what +
                       " would need more than 48 segments"};
    // Clusters cut at the end of the disk hold fewer sectors than the free count promised, so the
    // real room is added up. The 1 added in the test is the descriptor, which the segments leave
    // out.
    std::uint64_t capacity = 0;
    for (const segment& s : segments_for(*runs))
        capacity += s.sectors;
    if (capacity + 1 < sectors)
        return failure{std::string("not enough free space at the end of the disk for ") + what};
    for (const cluster_run& r : *runs)
        map.mark(r.first, r.count, true);
    return *runs;
}

// Puts back the whole map, not single clusters, so saved must be taken before the first allocate
// of an operation. Only memory changes; what has already been flushed needs commit_map as well.
void file_system::undo_map(const allocation_map& saved) {
    vol_.map() = saved;
}

failure file_system::abandon(const allocation_map& saved, std::string_view path,
                             const std::string& message) {
    // Nothing points at what was written yet: handing the clusters back
    // leaves the image as it was.
    undo_map(saved);
    (void)commit_map();
    // The outcome of commit_map is dropped above so that the caller sees the failure that made the
    // operation give up.
    return failure{quoted(path) + ": " + message};
}

// The sync makes this a barrier: on success the map has been handed to the disk before the
// caller's next write. After a failed flush no sync is tried.
status file_system::commit_map() {
    const status f = vol_.flush_map();
    if (!f.ok()) return f;
    return vol_.sync();
}

// Clears the bits of the descriptor and its segments in memory; callers follow with commit_map.
// The descriptor is released by itself because the segments do not contain it.
status file_system::free_file(std::uint32_t fd_lsn, const file_descriptor& fd) {
    allocation_map& map = vol_.map();
    const std::uint32_t reserved = vol_.cluster_of(vol_.map_sectors()) + 1;
    auto release = [&](std::uint64_t lsn, std::uint64_t n) {
        // A damaged descriptor may name sectors outside the data area; such a segment is passed
        // over whole instead of clearing bits that are not its own.
        if (n == 0 || !vol_.in_data_area(lsn, n)) return;
        // Sectors are widened to the clusters that contain them: at 8 sectors to a cluster, 15
        // sectors from 81 end at 95 and free clusters 10 and 11. Starting no lower than reserved
        // keeps the map's own clusters in use.
        const std::uint32_t first = vol_.cluster_of(static_cast<std::uint32_t>(lsn));
        const std::uint32_t last = vol_.cluster_of(static_cast<std::uint32_t>(lsn + n - 1));
        for (std::uint32_t c = std::max(first, reserved); c <= last && c >= first; ++c)
            map.mark(c, 1, false);
    };
    release(fd_lsn, 1);
    for (const segment& s : fd.segments)
        release(s.lsn, s.sectors);
    return success();
}

result<std::uint32_t> file_system::put_file(std::string_view path, std::uint64_t size,
                                            const byte_source& source, const new_file& info) {
    if (is_root(path)) return failure{"/: is the root directory, not a file"};
    auto where = lookup_.parent_of(path);
    if (!where.ok()) return where.as_failure();
    directory& parent = where->parent;
    std::string why;
    if (!valid_name(where->name, &why)) return failure{quoted(path) + ": " + why};
    // The size must fit the descriptor's 32-bit field, so 4294967295 bytes is the largest size let
    // through.
    if (size > 0xFFFFFFFFu)
        return failure{quoted(path) + ": larger than an OS-9 file can be (4 GB)"};
    const listed_entry* existing_entry = parent.find(where->name);
    std::optional<listed_entry> existing;
    std::optional<file_descriptor> old_fd;
    if (existing_entry != nullptr) {
        // Copied, so that the later rewrite does not depend on a pointer obtained from parent.
        existing = *existing_entry;
        auto fd = vol_.read_fd(existing->entry.fd_lsn);
        // If the old descriptor cannot be read, old_fd stays empty: the entry is still replaced,
        // but no old clusters are freed, as it is not known which they were.
        if (fd.ok()) {
            if (fd->is_directory()) return failure{quoted(path) + ": is a directory"};
            old_fd = fd.value();
        }
    }

    const std::size_t ss = vol_.sector_size();
    const allocation_map saved = vol_.map();
    // Rounded up: 1000 bytes in sectors of 256 need 4. An empty file needs none, and allocate is
    // still asked for the 1 sector of its descriptor.
    const std::uint64_t data_sectors = (size + ss - 1) / ss;
    auto runs = allocate(1 + data_sectors, "the file");
    if (!runs.ok()) return failure{quoted(path) + ": " + runs.error()};
    // The descriptor takes the first sector of the first run, the same one that segments_for
    // leaves out; the two must agree or the data would overwrite it.
    const std::uint32_t fd_lsn = vol_.first_sector(runs->front().first);
    file_descriptor fd;
    // The directory bit is cleared whatever the caller passes, since a plain file bearing it would
    // be read as a directory.
    fd.attributes = static_cast<std::uint8_t>(info.attributes & ~attr::directory);
    fd.owner = info.owner;
    fd.modified = info.modified.bytes();
    fd.created = info.created.day_bytes();
    fd.links = 1;
    fd.size = static_cast<std::uint32_t>(size);
    fd.segments = segments_for(runs.value());

    std::optional<entry_plan> plan;
    // Only a new name needs room in the directory; a replacement reuses the slot of the entry it
    // has. Planning comes before commit_map, so a refusal here needs no more than undo_map.
    if (!existing) {
        auto p = parent.plan_entry(vol_, now_);
        if (!p.ok()) {
            undo_map(saved);
            return failure{quoted(path) + ": " + p.error()};
        }
        plan = std::move(p.value());
    }
    auto give_up = [&](const std::string& message) -> result<std::uint32_t> {
        return abandon(saved, path, message);
    };

    // From here on the disk may have changed, so failures go through give_up, which also writes
    // the restored map.
    status step = commit_map();
    if (!step.ok()) return give_up(step.error());
    std::vector<std::uint8_t> buffer;
    std::uint64_t left = size;
    for (const segment& s : fd.segments) {
        std::uint32_t lsn = s.lsn;
        // Cluster rounding can make a segment longer than the data. For 1000 bytes in 256-byte
        // sectors and 8-sector clusters the segment has 7 sectors, but only the 4 that hold data
        // are written.
        std::uint64_t sectors = std::min<std::uint64_t>(s.sectors, (left + ss - 1) / ss);
        while (sectors > 0) {
            const std::uint64_t n = std::min<std::uint64_t>(sectors, chunk_bytes / ss);
            // The zeros pad the last sector: with 1000 bytes left and n = 4, the source fills 1000
            // bytes of the 1024 and the last 24 stay 0. The source is never asked for more than
            // the announced size.
            buffer.assign(n * ss, 0);
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, n * ss));
            if (!source(std::span<std::uint8_t>(buffer.data(), take)))
                return give_up("cannot read the file to copy");
            step = vol_.write_sectors(lsn, buffer);
            if (!step.ok()) return give_up(step.error());
            left -= take;
            lsn += static_cast<std::uint32_t>(n);
            sectors -= n;
        }
    }
    // Data and descriptor are synced together before the directory is touched, so that the entry
    // never leads to a descriptor that is not yet on the disk.
    step = vol_.write_fd(fd_lsn, fd);
    if (step.ok()) step = vol_.sync();
    if (!step.ok()) return give_up(step.error());

    if (existing) {
        // Only the descriptor number changes, so the name keeps the spelling it has on the disk,
        // even if the path was given in other letters' case.
        dir_entry e = existing->entry;
        e.fd_lsn = fd_lsn;
        step = parent.rewrite_entry(vol_, existing->offset, e, now_);
    } else {
        step = parent.commit_entry(vol_, *plan, dir_entry::make(where->name, fd_lsn));
    }
    if (step.ok()) step = vol_.sync();
    if (!step.ok()) return give_up(step.error());
    if (old_fd) {
        // The old file is no longer reachable: its clusters go back.
        (void)free_file(existing->entry.fd_lsn, *old_fd);
        step = commit_map();
        if (!step.ok()) return failure{quoted(path) + ": " + step.error()};
    }
    return fd_lsn;
}

result<std::uint32_t> file_system::make_directory(std::string_view path) {
    if (is_root(path)) return failure{"/: already exists"};
    auto where = lookup_.parent_of(path);
    if (!where.ok()) return where.as_failure();
    directory& parent = where->parent;
    std::string why;
    if (!valid_name(where->name, &why)) return failure{quoted(path) + ": " + why};
    if (parent.find(where->name) != nullptr) return failure{quoted(path) + ": already exists"};

    const std::size_t ss = vol_.sector_size();
    // The same order as in put_file: snapshot, allocate, plan the entry, commit the map, write,
    // sync, and only then link the new directory into its parent.
    const allocation_map saved = vol_.map();
    auto runs = allocate(1 + directory::growth_sectors, "the directory");
    if (!runs.ok()) return failure{quoted(path) + ": " + runs.error()};
    const std::uint32_t fd_lsn = vol_.first_sector(runs->front().first);
    file_descriptor fd;
    fd.attributes = attr::directory | attr::public_execute | attr::public_write |
                    attr::public_read | attr::execute | attr::write | attr::read;
    fd.modified = now_.bytes();
    fd.created = now_.day_bytes();
    fd.links = 1;
    // Just the two entries ".." and "." count as contents at first; the other allocated sectors
    // are room to grow.
    fd.size = 2 * entry_size;
    fd.segments = segments_for(runs.value());
    auto plan = parent.plan_entry(vol_, now_);
    if (!plan.ok()) {
        undo_map(saved);
        return failure{quoted(path) + ": " + plan.error()};
    }
    auto give_up = [&](const std::string& message) -> result<std::uint32_t> {
        return abandon(saved, path, message);
    };
    status step = commit_map();
    if (!step.ok()) return give_up(step.error());
    bool first = true;
    for (const segment& s : fd.segments) {
        // Unlike put_file, this writes the segments in full, so the sectors past the size hold
        // zeros and not what an earlier file left there.
        std::vector<std::uint8_t> block(std::size_t{s.sectors} * ss, 0);
        // Only the first segment begins the directory's contents, so the two fixed entries go
        // there, ".." before ".".
        if (first) {
            dir_entry::make("..", parent.lsn()).encode(std::span(block.data(), entry_size));
            dir_entry::make(".", fd_lsn).encode(std::span(block.data() + entry_size, entry_size));
            first = false;
        }
        step = vol_.write_sectors(s.lsn, block);
        if (!step.ok()) return give_up(step.error());
    }
    step = vol_.write_fd(fd_lsn, fd);
    if (step.ok()) step = vol_.sync();
    if (step.ok())
        step = parent.commit_entry(vol_, plan.value(), dir_entry::make(where->name, fd_lsn));
    if (step.ok()) step = vol_.sync();
    if (!step.ok()) return give_up(step.error());
    return fd_lsn;
}

status file_system::remove_entry(directory& parent, const listed_entry& entry) {
    return parent.rewrite_entry(vol_, entry.offset, free_mark(entry.entry), now_);
}

// Empties a directory depth first; its own entry is left to the caller. open_dirs holds the
// directories on the way down, and dir_lsn must already be in it. A failure stops the walk, and
// what was removed before stays removed.
status file_system::remove_tree(std::uint32_t dir_lsn, std::vector<std::uint32_t>& open_dirs) {
    auto dir = directory::load(vol_, dir_lsn);
    if (!dir.ok()) return dir.as_failure();
    // A copy, because remove_entry works on dir while the loop is running.
    const std::vector<listed_entry> children = dir->entries();
    for (const listed_entry& child : children) {
        if (child.name && (*child.name == "." || *child.name == "..")) continue;
        const std::uint32_t lsn = child.entry.fd_lsn;
        // Checked before going down: an entry that leads back to an open directory would otherwise
        // make the recursion endless and delete directories above the one asked for.
        if (std::find(open_dirs.begin(), open_dirs.end(), lsn) != open_dirs.end())
            return failure{"a loop in the directory tree (an entry leads back to a directory "
                           "above it); run check"};
        auto fd = vol_.read_fd(lsn);
        // A child whose descriptor cannot be read is not entered; it loses its entry, and nothing
        // is freed for it.
        if (fd.ok() && fd->is_directory()) {
            open_dirs.push_back(lsn);
            const status inner = remove_tree(lsn, open_dirs);
            open_dirs.pop_back();
            if (!inner.ok()) return inner;
        }
        // The entry's removal is synced before let_go frees anything, so that no entry on the disk
        // leads to clusters already marked free.
        status step = remove_entry(dir.value(), child);
        if (step.ok()) step = vol_.sync();
        if (step.ok() && fd.ok()) step = let_go(lsn, fd.value());
        if (!step.ok()) return step;
    }
    return success();
}

// fd is taken by value, so the lowered count does not reach the caller's copy. With 2 links the
// file stays with 1; with 1 or 0 it is freed, and a directory is freed whatever its count.
status file_system::let_go(std::uint32_t fd_lsn, file_descriptor fd) {
    if (!fd.is_directory() && fd.links > 1) {
        // Another entry still leads to the file: it only counts one link less.
        --fd.links;
        const status step = vol_.write_fd(fd_lsn, fd);
        return step.ok() ? vol_.sync() : step;
    }
    (void)free_file(fd_lsn, fd);
    return commit_map();
}

status file_system::remove(std::string_view path, bool recursive) {
    if (is_root(path)) return failure{"/: the root directory cannot be removed"};
    auto where = lookup_.parent_of(path);
    if (!where.ok()) return where.as_failure();
    if (where->name == "." || where->name == "..")
        return failure{quoted(path) + ": cannot remove \".\" or \"..\""};
    const listed_entry* found = where->parent.find(where->name);
    if (found == nullptr) return failure{quoted(path) + ": no such file or directory"};
    const listed_entry entry = *found;
    auto fd = vol_.read_fd(entry.entry.fd_lsn);
    if (fd.ok() && fd->is_directory()) {
        // An entry below the root can still lead to it in a damaged tree; going on would empty the
        // whole disk.
        if (entry.entry.fd_lsn == vol_.root_lsn())
            return failure{quoted(path) + ": leads to the root directory"};
        auto dir = directory::load(vol_, entry.entry.fd_lsn);
        if (!dir.ok()) return failure{quoted(path) + ": " + dir.error()};
        if (!dir->is_empty()) {
            if (!recursive) return failure{quoted(path) + ": directory not empty (use -R)"};
            // The root and the parent are listed along with the directory itself, so an entry
            // inside the tree that leads back to either is refused, not followed.
            std::vector<std::uint32_t> open_dirs = {vol_.root_lsn(), where->parent.lsn(),
                                                    entry.entry.fd_lsn};
            const status tree = remove_tree(entry.entry.fd_lsn, open_dirs);
            if (!tree.ok()) return failure{quoted(path) + ": " + tree.error()};
        }
    }
    // The directory's own entry goes last, after its contents, so a removal that stops halfway
    // leaves the rest reachable by its path.
    status step = remove_entry(where->parent, entry);
    if (step.ok()) step = vol_.sync();
    if (step.ok() && fd.ok()) step = let_go(entry.entry.fd_lsn, fd.value());
    if (!step.ok()) return failure{quoted(path) + ": " + step.error()};
    return success();
}

status file_system::move(std::string_view from, std::string_view to) {
    if (is_root(from)) return failure{"/: the root directory cannot be moved"};
    auto src = lookup_.parent_of(from);
    if (!src.ok()) return src.as_failure();
    if (src->name == "." || src->name == "..")
        return failure{quoted(from) + ": cannot move \".\" or \"..\""};
    const listed_entry* found = src->parent.find(src->name);
    if (found == nullptr) return failure{quoted(from) + ": no such file or directory"};
    const listed_entry entry = *found;
    const std::uint32_t moved = entry.entry.fd_lsn;
    auto fd = vol_.read_fd(moved);
    if (!fd.ok()) return failure{quoted(from) + ": " + fd.error()};
    const bool is_dir = fd->is_directory();

    // Where it goes: into `to` when that is a directory, else to that name.
    std::optional<directory> dest;
    std::string dest_name;
    auto target = lookup_.resolve(to);
    if (target.ok() && target.value() == moved) {
        // `to` names the entry itself, in other letters' case perhaps
        // ("/cmds/Dir" for "/CMDS/dir"): a rename where it stands.
        auto tp = lookup_.parent_of(to);
        const listed_entry* self = tp.ok() ? tp->parent.find(tp->name) : nullptr;
        // The same descriptor can be reached through another entry, so the directory and the
        // offset must match as well before this counts as a rename in place.
        if (self != nullptr && tp->parent.lsn() == src->parent.lsn() &&
            self->offset == entry.offset) {
            std::string why;
            if (!valid_name(tp->name, &why)) return failure{quoted(to) + ": " + why};
            if (entry.name && *entry.name == tp->name) return success();
            const status step = src->parent.rewrite_entry(vol_, entry.offset,
                                                          dir_entry::make(tp->name, moved), now_);
            if (!step.ok()) return failure{quoted(from) + ": " + step.error()};
            return vol_.sync();
        }
    }
    if (target.ok()) {
        auto tfd = vol_.read_fd(target.value());
        // An existing target must be a directory to move into; a plain file is never replaced by a
        // move, unlike in put_file.
        if (!tfd.ok() || !tfd->is_directory()) return failure{quoted(to) + ": already exists"};
        auto d = directory::load(vol_, target.value());
        if (!d.ok()) return failure{quoted(to) + ": " + d.error()};
        dest = std::move(d.value());
        dest_name = entry.name.value_or("?");
    } else {
        // "/NEW/" asks for a directory, not for a new name.
        if (to.ends_with('/')) return failure{quoted(to) + ": no such directory"};
        auto tp = lookup_.parent_of(to);
        if (!tp.ok()) return tp.as_failure();
        dest = std::move(tp->parent);
        dest_name = tp->name;
    }
    std::string why;
    if (!valid_name(dest_name, &why)) return failure{quoted(to) + ": " + why};
    if (const listed_entry* clash = dest->find(dest_name); clash != nullptr) {
        if (clash->entry.fd_lsn == moved) return success(); // moved onto itself
        return failure{quoted(to) + ": " + dest_name + " already exists there"};
    }
    if (is_dir) {
        // A directory cannot go into itself or below itself.
        std::uint32_t at = dest->lsn();
        // Follows ".." from the destination up to the root. If the moved directory is met on the
        // way, the move would cut it off from the tree in a ring of its own. The depth limit keeps
        // a damaged chain of ".." from holding the loop forever.
        for (int depth = 0; depth < max_depth; ++depth) {
            if (at == moved) return failure{quoted(from) + ": cannot move a directory into itself"};
            if (at == vol_.root_lsn()) break;
            auto up = directory::load(vol_, at);
            if (!up.ok()) return failure{quoted(to) + ": " + up.error()};
            at = up->parent_lsn();
        }
    }

    const dir_entry renamed = dir_entry::make(dest_name, moved);
    // Within one directory a single rewrite of the entry does it: no new slot, no change to the
    // map, and no moment with two entries.
    if (dest->lsn() == src->parent.lsn()) {
        const status step = src->parent.rewrite_entry(vol_, entry.offset, renamed, now_);
        if (!step.ok()) return failure{quoted(from) + ": " + step.error()};
        return vol_.sync();
    }
    const allocation_map saved = vol_.map();
    auto plan = dest->plan_entry(vol_, now_);
    if (!plan.ok()) {
        undo_map(saved);
        return failure{quoted(to) + ": " + plan.error()};
    }
    // The new entry first: cut off here, the file has two entries, never none.
    status step = commit_map();
    if (step.ok()) step = dest->commit_entry(vol_, plan.value(), renamed);
    if (step.ok()) step = vol_.sync();
    // A directory also records its parent, so its ".." is turned to the new one. This comes after
    // the new entry is synced and before the old one goes.
    if (step.ok() && is_dir) {
        auto moved_dir = directory::load(vol_, moved);
        if (!moved_dir.ok()) return failure{quoted(from) + ": " + moved_dir.error()};
        if (const listed_entry* up = moved_dir->find(".."); up != nullptr) {
            step = moved_dir->rewrite_entry(vol_, up->offset, dir_entry::make("..", dest->lsn()),
                                            std::nullopt);
            if (step.ok()) step = vol_.sync();
        }
    }
    if (step.ok())
        step = src->parent.rewrite_entry(vol_, entry.offset, free_mark(entry.entry), now_);
    if (step.ok()) step = vol_.sync();
    if (!step.ok()) return failure{quoted(from) + ": " + step.error()};
    return success();
}

status file_system::set_attributes(std::string_view path, std::uint8_t attributes) {
    auto lsn = lookup_.resolve(path);
    if (!lsn.ok()) return lsn.as_failure();
    auto fd = vol_.read_fd(lsn.value());
    if (!fd.ok()) return failure{quoted(path) + ": " + fd.error()};
    // The directory bit is taken from the descriptor, not from the caller: a directory asked to
    // become 0x03 gets 0x83, and a file asked for 0x83 gets 0x03.
    fd->attributes = static_cast<std::uint8_t>((attributes & ~attr::directory) |
                                               (fd->attributes & attr::directory));
    status step = vol_.write_fd(lsn.value(), fd.value());
    if (step.ok()) step = vol_.sync();
    return step;
}

} // namespace mk::rbf
