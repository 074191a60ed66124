// The operations on the files of an RBF volume: list, read, write (put),
// make a directory, remove, move, change attributes.
//
// How the image stays whole: every change is planned against the map in
// memory first, and refused before anything is written when it does not fit
// (space, 48 segments, a full directory). Then the writes go in an order in
// which a run cut off at any point leaves an image that `check` passes or
// mends from its walk: the map's new bits first (synced), then the data and
// the descriptor, then the directory entry (synced), and only then are old
// clusters freed. A removal takes the entry away before it frees the map.
// Writes are whole sectors and never leave the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rbf/directory.hpp"
#include "rbf/file_descriptor.hpp"
#include "rbf/os9_date.hpp"
#include "rbf/path_lookup.hpp"
#include "rbf/volume.hpp"

namespace mk::rbf {

// One entry of a listing: its name (or the raw bytes' best reading, with
// name_ok false; control characters shown as '?', and name_ok false then
// too), its descriptor, and whether that could be read.
struct listed_file {
    std::string name;
    bool name_ok = true;
    std::uint32_t fd_lsn = 0;
    std::optional<file_descriptor> fd; // nothing when the entry leads nowhere
    std::string problem;               // why fd is missing
};

// What a new file gets.
struct new_file {
    std::uint8_t attributes = attr::public_read | attr::write | attr::read;
    std::uint16_t owner = 0;
    os9_date modified;
    os9_date created;
};

// Fills the span with the file's next bytes; false if they could not be read.
using byte_source = std::function<bool(std::span<std::uint8_t>)>;
using byte_sink = std::function<bool(std::span<const std::uint8_t>)>;

class file_system {
  public:
    // now is the date that changed directories get.
    file_system(volume& vol, os9_date now) : vol_(vol), lookup_(vol), now_(now) {}

    result<std::uint32_t> resolve(std::string_view path) { return lookup_.resolve(path); }
    result<file_descriptor> descriptor(std::string_view path);
    // The entries of a directory, "." and ".." left out, in disk order.
    result<std::vector<listed_file>> list(std::uint32_t dir_lsn);
    status read_file(std::uint32_t fd_lsn, const byte_sink& sink);

    // Writes a file of size bytes at path, replacing a file of that name
    // (never a directory). Returns the new descriptor's LSN.
    result<std::uint32_t> put_file(std::string_view path, std::uint64_t size,
                                   const byte_source& source, const new_file& info);
    result<std::uint32_t> make_directory(std::string_view path);
    // A file or an empty directory; with recursive, a whole tree.
    status remove(std::string_view path, bool recursive);
    // Renames or moves within the volume; into `to` when it is a directory.
    status move(std::string_view from, std::string_view to);
    status set_attributes(std::string_view path, std::uint8_t attributes);

    // The segments that runs of clusters give, the first sector of the
    // first run being the descriptor.
    std::vector<segment> segments_for(const std::vector<cluster_run>& runs) const;

  private:
    result<std::vector<cluster_run>> allocate(std::uint64_t sectors, const char* what);
    status free_file(std::uint32_t fd_lsn, const file_descriptor& fd);
    status remove_tree(std::uint32_t dir_lsn, std::vector<std::uint32_t>& open_dirs);
    status remove_entry(directory& parent, const listed_entry& entry);
    // Once an entry for it is gone: a file that counts more links loses one,
    // anything else has its sectors freed.
    status let_go(std::uint32_t fd_lsn, file_descriptor fd);
    void undo_map(const allocation_map& saved);
    // A change that wrote data nothing points at yet gives up: its clusters
    // go back to the map as it was (saved), on the disk too, and the failure
    // names the path.
    failure abandon(const allocation_map& saved, std::string_view path, const std::string& message);
    status commit_map();

    volume& vol_;
    path_lookup lookup_;
    os9_date now_;
};

} // namespace mk::rbf
