// A directory read from its descriptor: the used entries with their byte
// offsets, lookup by name (case-insensitive), and the writing of one entry
// (a read, change and write of the one sector that holds it). Finding room
// for a new entry is planned first and committed later, so a caller can
// check that everything fits before the image changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rbf/dir_entry.hpp"
#include "rbf/file_descriptor.hpp"
#include "rbf/os9_date.hpp"
#include "rbf/volume.hpp"

namespace mk::rbf {

struct listed_entry {
    std::uint64_t offset = 0; // byte offset of the entry in the directory's file
    dir_entry entry;
    std::optional<std::string> name; // nothing when the name has no end mark
};

// Where a new entry goes, and what that changes in the directory.
struct entry_plan {
    std::uint64_t offset = 0;
    file_descriptor new_fd;          // the directory's descriptor after the entry is added
    std::vector<segment> new_blocks; // sectors taken for the directory, to clear
};

class directory {
  public:
    // Directories larger than this are taken as damaged.
    static constexpr std::uint32_t max_bytes = 16u << 20;
    // A directory grows by this many sectors (rounded up to whole clusters).
    static constexpr std::uint32_t growth_sectors = 8;

    static result<directory> load(volume& vol, std::uint32_t fd_lsn);

    std::uint32_t lsn() const { return lsn_; }
    const file_descriptor& fd() const { return fd_; }
    const std::vector<listed_entry>& entries() const { return entries_; }
    // The entry with this name, if there is one; "." and ".." included.
    const listed_entry* find(std::string_view name) const;
    // The LSN the ".." entry leads to, 0 when there is none.
    std::uint32_t parent_lsn() const;
    // Nothing in it but "." and "..".
    bool is_empty() const;

    // Room for one more entry: a free entry, the rest of the last block, or
    // new clusters (marked used in vol's map, not yet written).
    result<entry_plan> plan_entry(volume& vol, const os9_date& now) const;
    // Writes the entry where the plan says, then the descriptor; this
    // object then shows the new entry.
    status commit_entry(volume& vol, const entry_plan& plan, const dir_entry& entry);
    // Rewrites the entry at offset (a rename, a new descriptor, or a free
    // mark), and the descriptor's date when now is given.
    status rewrite_entry(volume& vol, std::uint64_t offset, const dir_entry& entry,
                         const std::optional<os9_date>& now);

  private:
    directory(std::uint32_t lsn, file_descriptor fd) : lsn_(lsn), fd_(std::move(fd)) {}
    void take(const std::vector<std::uint8_t>& bytes);

    std::uint32_t lsn_ = 0;
    file_descriptor fd_;
    std::vector<listed_entry> entries_;
    std::vector<std::uint64_t> free_offsets_; // free entries inside FD.SIZ, in order
    void sort_entries();
};

} // namespace mk::rbf
