// The identification sector's codec, driven by id_layout.
#include "rbf/id_sector.hpp"

#include <algorithm>

#include "rbf/byte_order.hpp"

namespace mk::rbf {
namespace {

// Converts LSN 0 between its bytes and id_sector, with id_layout giving each field's offset and
// size. with_member links a table entry to its member and hands it to a callback, which lets
// decode, encode and the compile-time size check share one switch. Id is a template parameter so
// that encode can pass a const object. A new field needs a table entry, a member and a case here.
template <class Id, class F> constexpr void with_member(Id& id, id_field which, F&& f) {
    switch (which) {
    case id_field::dd_tot:
        f(id.total_sectors);
        break;
    case id_field::dd_tks:
        f(id.track_sectors);
        break;
    case id_field::dd_map:
        f(id.map_bytes);
        break;
    case id_field::dd_bit:
        f(id.cluster_sectors);
        break;
    case id_field::dd_dir:
        f(id.root_lsn);
        break;
    case id_field::dd_own:
        f(id.owner);
        break;
    case id_field::dd_att:
        f(id.attributes);
        break;
    case id_field::dd_dsk:
        f(id.disk_id);
        break;
    case id_field::dd_fmt:
        f(id.format);
        break;
    case id_field::dd_spt:
        f(id.sectors_per_track);
        break;
    case id_field::dd_res:
        f(id.reserved);
        break;
    case id_field::dd_bt:
        f(id.boot_lsn);
        break;
    case id_field::dd_bsz:
        f(id.boot_bytes);
        break;
    case id_field::dd_dat:
        f(id.created);
        break;
    case id_field::dd_nam:
        f(id.name);
        break;
    case id_field::dd_opt:
        f(id.options);
        break;
    }
}

// Each member holds exactly its field: integers wide enough, arrays as long.
constexpr bool members_fit() {
    id_sector id{};
    bool ok = true;
    for (const auto& f : id_layout)
        with_member(id, f.which, [&](auto& m) {
            using T = std::remove_reference_t<decltype(m)>;
            // An integer may be wider than its field, as a 3-byte LSN in 32 bits, but an array is
            // raw bytes and must match exactly.
            if constexpr (std::is_integral_v<T>)
                ok = ok && sizeof(T) >= f.size;
            else
                ok = ok && sizeof(T) == f.size;
        });
    return ok;
}

// A table entry that outgrows its member stops the build here.
static_assert(members_fit());

} // namespace

std::string id_sector::name_text() const {
    std::string text;
    for (std::uint8_t b : name) {
        // A NUL ends the name before it is added, while the marked byte below is itself the last
        // character.
        if (b == 0) break;
        text.push_back(static_cast<char>(b & 0x7F));
        if ((b & name_end_mark) != 0) break;
    }
    return text;
}

// Text past 32 bytes is cut. "AB" is stored as 0x41 0xC2 and then zeros; an empty text leaves all
// zeros, which name_text reads back as empty.
void id_sector::set_name(const std::string& text) {
    name.fill(0);
    const std::size_t n = std::min(text.size(), name.size());
    for (std::size_t i = 0; i < n; ++i)
        name[i] = static_cast<std::uint8_t>(text[i] & 0x7F);
    if (n > 0) name[n - 1] |= name_end_mark;
}

id_sector id_sector::decode(std::span<const std::uint8_t> sector) {
    id_sector id;
    id.raw.assign(sector.begin(), sector.end());
    // A short sector is padded with zeros so that every field in the table has bytes to load.
    if (id.raw.size() < id_fields_size) id.raw.resize(id_fields_size, 0);
    for (const auto& f : id_layout)
        with_member(id, f.which, [&](auto& m) { load_field(m, id.raw, f.offset, f.size); });
    return id;
}

std::vector<std::uint8_t> id_sector::encode(std::size_t sector_bytes) const {
    std::vector<std::uint8_t> out(sector_bytes, 0);
    // The carried bytes go in first so that the members overwrite the old field values. For a
    // newly built id, raw is empty and nothing is copied.
    std::copy_n(raw.begin(), std::min(raw.size(), out.size()), out.begin());
    for (const auto& f : id_layout)
        with_member(*this, f.which, [&](const auto& m) { store_field(m, out, f.offset, f.size); });
    return out;
}

} // namespace mk::rbf
