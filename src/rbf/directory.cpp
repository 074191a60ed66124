// Directory entries: reading, lookup, and adding or changing one entry.
#include "rbf/directory.hpp"

#include <algorithm>

namespace mk::rbf {

// Turns a directory's bytes into two lists, the used entries and the offsets of the free ones, and
// changes one entry at a time on the disk. load reads the descriptor and fills both lists through
// take, and lookups then work from memory. Adding an entry takes two calls: plan_entry picks the
// offset and builds the future descriptor, then commit_entry writes them, so the directory must
// not change in between. rewrite_entry replaces an entry already there. Both writers touch the
// lists only after their disk writes succeed, and leave them in offset order.
result<directory> directory::load(volume& vol, std::uint32_t fd_lsn) {
    auto fd = vol.read_fd(fd_lsn);
    if (!fd.ok()) return fd.as_failure();
    if (!fd->is_directory()) return failure{"not a directory"};
    auto bytes = vol.read_all(fd.value(), max_bytes);
    if (!bytes.ok()) return failure{"a damaged directory: " + bytes.error()};
    directory d(fd_lsn, fd.value());
    d.take(bytes.value());
    return d;
}

void directory::take(const std::vector<std::uint8_t>& bytes) {
    entries_.clear();
    free_offsets_.clear();
    for (std::size_t at = 0; at + entry_size <= bytes.size(); at += entry_size) {
        const dir_entry e =
            dir_entry::decode(std::span<const std::uint8_t>(bytes.data() + at, entry_size));
        if (e.is_free()) {
            free_offsets_.push_back(at);
            continue;
        }
        entries_.push_back({at, e, e.name()});
    }
}

// The pointer leads into entries_, so a later commit_entry or rewrite_entry can invalidate it. Of
// two matching names the lower offset wins.
const listed_entry* directory::find(std::string_view name) const {
    for (const listed_entry& e : entries_)
        if (e.name && names_match(*e.name, name)) return &e;
    return nullptr;
}

std::uint32_t directory::parent_lsn() const {
    const listed_entry* up = find("..");
    return up == nullptr ? 0 : up->entry.fd_lsn;
}

// An entry with an unreadable name counts as content, so a directory holding one is not empty.
bool directory::is_empty() const {
    return std::all_of(entries_.begin(), entries_.end(), [](const listed_entry& e) {
        return e.name && (*e.name == "." || *e.name == "..");
    });
}

// The directory stays as it is, but growth marks clusters in vol's map at once: they stay marked
// if the plan is dropped.
result<entry_plan> directory::plan_entry(volume& vol, const os9_date& now) const {
    entry_plan plan;
    plan.new_fd = fd_;
    plan.new_fd.modified = now.bytes();
    const std::size_t ss = vol.sector_size();
    const std::uint64_t allocated = fd_.allocated_sectors() * ss;
    if (!free_offsets_.empty()) {
        plan.offset = free_offsets_.front();
        return plan;
    }
    // Rounds up to a whole entry: with 32-byte entries, size 70 gives offset 96 and a new size of
    // 128.
    const std::uint64_t end = (std::uint64_t{fd_.size} + entry_size - 1) / entry_size * entry_size;
    plan.offset = end;
    plan.new_fd.size = static_cast<std::uint32_t>(end + entry_size);
    if (end + entry_size <= allocated) return plan;
    if (end + entry_size > max_bytes) return failure{"the directory is full"};
    // New clusters: after the last segment if they are free, else anywhere.
    const std::uint32_t bit = vol.cluster_size();
    // Whole clusters, rounded up: 8 sectors take 8 clusters of 1 sector, or one cluster of 16.
    const std::uint32_t grow = (growth_sectors + bit - 1) / bit;
    allocation_map& map = vol.map();
    if (!plan.new_fd.segments.empty()) {
        segment& last = plan.new_fd.segments.back();
        const std::uint64_t next = std::uint64_t{last.lsn} + last.sectors;
        // Lengthening the last segment uses no new slot, so even a full segment list can grow this
        // way.
        if (next % bit == 0 && last.sectors + std::uint64_t{grow} * bit <= max_segment_sectors &&
            vol.on_disk(next, std::uint64_t{grow} * bit) &&
            map.range_free(static_cast<std::uint32_t>(next / bit), grow)) {
            map.mark(static_cast<std::uint32_t>(next / bit), grow, true);
            plan.new_blocks.push_back({static_cast<std::uint32_t>(next), grow * bit});
            last.sectors += grow * bit;
            return plan;
        }
    }
    if (plan.new_fd.segments.size() >= max_segments)
        return failure{"the directory's segment list is full (48 segments)"};
    const auto runs = map.find_free(grow, grow, 1);
    if (!runs) return failure{"no room left on the disk for the directory to grow"};
    const cluster_run run = runs->front();
    map.mark(run.first, run.count, true);
    const segment added{vol.first_sector(run.first), run.count * bit};
    plan.new_blocks.push_back(added);
    plan.new_fd.segments.push_back(added);
    return plan;
}

// The descriptor goes last: until then the size on disk does not cover an appended entry, so an
// earlier failure leaves the old listing intact.
status directory::commit_entry(volume& vol, const entry_plan& plan, const dir_entry& entry) {
    const std::size_t ss = vol.sector_size();
    // New blocks are cleared first (entries there must read as free).
    for (const segment& s : plan.new_blocks) {
        const std::vector<std::uint8_t> zeros(std::size_t{s.sectors} * ss, 0);
        const status w = vol.write_sectors(s.lsn, zeros);
        if (!w.ok()) return w;
    }
    // Looked up in the new descriptor, since the offset may lie in a segment fd_ does not have
    // yet.
    const auto lsn = vol.lsn_at(plan.new_fd, plan.offset);
    if (!lsn) return failure{"the directory's new entry lies outside its segments"};
    std::vector<std::uint8_t> sector(ss);
    status io = vol.read_sectors(*lsn, sector);
    if (!io.ok()) return io;
    // With 256-byte sectors, offset 288 lands at byte 32. The sector size must be a multiple of
    // entry_size.
    entry.encode(std::span<std::uint8_t>(sector.data() + plan.offset % ss, entry_size));
    io = vol.write_sectors(*lsn, sector);
    if (!io.ok()) return io;
    io = vol.write_fd(lsn_, plan.new_fd);
    if (!io.ok()) return io;
    fd_ = plan.new_fd;
    std::erase(free_offsets_, plan.offset);
    entries_.push_back({plan.offset, entry, entry.name()});
    sort_entries();
    return success();
}

status directory::rewrite_entry(volume& vol, std::uint64_t offset, const dir_entry& entry,
                                const std::optional<os9_date>& now) {
    const std::size_t ss = vol.sector_size();
    const auto lsn = vol.lsn_at(fd_, offset);
    if (!lsn) return failure{"a directory entry lies outside its segments"};
    std::vector<std::uint8_t> sector(ss);
    status io = vol.read_sectors(*lsn, sector);
    if (!io.ok()) return io;
    entry.encode(std::span<std::uint8_t>(sector.data() + offset % ss, entry_size));
    io = vol.write_sectors(*lsn, sector);
    if (!io.ok()) return io;
    if (now) {
        fd_.modified = now->bytes();
        io = vol.write_fd(lsn_, fd_);
        if (!io.ok()) return io;
    }
    // The offset leaves both lists before joining one, as the entry may turn from used to free or
    // back.
    std::erase_if(entries_, [&](const listed_entry& e) { return e.offset == offset; });
    std::erase(free_offsets_, offset);
    if (entry.is_free()) {
        free_offsets_.push_back(offset);
        // Keeps the lowest free offset in front, where plan_entry takes it.
        std::sort(free_offsets_.begin(), free_offsets_.end());
    } else {
        entries_.push_back({offset, entry, entry.name()});
        sort_entries();
    }
    return success();
}

void directory::sort_entries() {
    std::sort(entries_.begin(), entries_.end(),
              [](const listed_entry& a, const listed_entry& b) { return a.offset < b.offset; });
}

} // namespace mk::rbf
