// The file descriptor's codec, driven by fd_layout; the segment list is an
// array of five-byte entries ended by the first count of 0.
#include "rbf/file_descriptor.hpp"

#include <algorithm>

#include "rbf/byte_order.hpp"

namespace mk::rbf {
namespace {

// Turns a descriptor sector into a file_descriptor and back. decode and encode walk the same
// fd_layout table and switch on each row's field, so offsets and widths come from the table and a
// new field needs a case in both. The two helpers here handle the segment list, whose length is
// not stored. attribute_letters stands apart and only formats the attribute byte.
void load_segments(std::vector<segment>& out, std::span<const std::uint8_t> bytes,
                   std::size_t offset) {
    out.clear();
    for (std::size_t i = 0; i < max_segments; ++i) {
        // Entries lie back to back, sector number first and count after it: with five-byte entries
        // the third one (i = 2) starts at offset + 10.
        const std::size_t at = offset + i * segment_size;
        segment s{get_be(bytes, at, segment_lsn_size),
                  get_be(bytes, at + segment_lsn_size, segment_count_size)};
        if (s.sectors == 0) break;
        out.push_back(s);
    }
}

void store_segments(const std::vector<segment>& in, std::span<std::uint8_t> bytes,
                    std::size_t offset) {
    // No end mark is written here: a list shorter than max_segments ends properly only because
    // encode hands over a zeroed buffer, where the next count reads as 0. A full list has none,
    // and load_segments stops at max_segments instead.
    for (std::size_t i = 0; i < in.size() && i < max_segments; ++i) {
        const std::size_t at = offset + i * segment_size;
        put_be(bytes, at, segment_lsn_size, in[i].lsn);
        put_be(bytes, at + segment_lsn_size, segment_count_size, in[i].sectors);
    }
}

} // namespace

std::uint64_t file_descriptor::allocated_sectors() const {
    std::uint64_t n = 0;
    for (const segment& s : segments)
        n += s.sectors;
    return n;
}

file_descriptor file_descriptor::decode(std::span<const std::uint8_t> sector) {
    // The zeroed copy of fixed size lets a short sector decode without reads past its end: the
    // bytes it lacks count as 0, which also ends the segment list.
    std::array<std::uint8_t, fd_fields_size> image{};
    std::copy_n(sector.begin(), std::min(sector.size(), image.size()), image.begin());
    file_descriptor fd;
    for (const auto& f : fd_layout) {
        switch (f.which) {
        case fd_field::fd_att:
            load_field(fd.attributes, image, f.offset, f.size);
            break;
        case fd_field::fd_own:
            load_field(fd.owner, image, f.offset, f.size);
            break;
        case fd_field::fd_dat:
            load_field(fd.modified, image, f.offset, f.size);
            break;
        case fd_field::fd_lnk:
            load_field(fd.links, image, f.offset, f.size);
            break;
        case fd_field::fd_siz:
            load_field(fd.size, image, f.offset, f.size);
            break;
        case fd_field::fd_creat:
            load_field(fd.created, image, f.offset, f.size);
            break;
        case fd_field::fd_seg:
            load_segments(fd.segments, image, f.offset);
            break;
        }
    }
    return fd;
}

std::vector<std::uint8_t> file_descriptor::encode(std::size_t sector_bytes) const {
    std::vector<std::uint8_t> out(std::max(sector_bytes, fd_fields_size), 0);
    for (const auto& f : fd_layout) {
        switch (f.which) {
        case fd_field::fd_att:
            store_field(attributes, out, f.offset, f.size);
            break;
        case fd_field::fd_own:
            store_field(owner, out, f.offset, f.size);
            break;
        case fd_field::fd_dat:
            store_field(modified, out, f.offset, f.size);
            break;
        case fd_field::fd_lnk:
            store_field(links, out, f.offset, f.size);
            break;
        case fd_field::fd_siz:
            store_field(size, out, f.offset, f.size);
            break;
        case fd_field::fd_creat:
            store_field(created, out, f.offset, f.size);
            break;
        case fd_field::fd_seg:
            store_segments(segments, out, f.offset);
            break;
        }
    }
    return out;
}

std::string attribute_letters(std::uint8_t attributes) {
    std::string text(8, '-');
    // Bit 7 gives the first letter and bit 0 the last: 0x0B has bits 3, 1 and 0 set and gives
    // "----r-wr".
    for (int i = 0; i < 8; ++i)
        if ((attributes & (0x80 >> i)) != 0) text[static_cast<std::size_t>(i)] = attr::letters[i];
    return text;
}

} // namespace mk::rbf
