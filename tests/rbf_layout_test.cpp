// The RBF structures' codecs against bytes laid out by hand from the
// documented offsets, and a new disk's sectors as OS-9 would read them.
#include <gtest/gtest.h>

#include "rbf/dir_entry.hpp"
#include "rbf/file_descriptor.hpp"
#include "rbf/id_sector.hpp"
#include "rbf_fixture.hpp"

namespace mk::rbf {
namespace {

using testing::bytes;

// Numbers are stored high byte first, over one, two or three bytes: 00 10 00 at offset 0 reads as
// 0x1000, or 4096. Distinct values in most fields make a field read from the wrong offset show up.
TEST(rbf_layout, id_sector_fields_sit_at_their_offsets) {
    bytes s(256, 0);
    // A NitrOS-9 utility disk's identification sector, field by field.
    s[0x00] = 0x00, s[0x01] = 0x10, s[0x02] = 0x00; // DD.TOT 4096
    s[0x03] = 4;                                    // DD.TKS
    s[0x04] = 0x02, s[0x05] = 0x00;                 // DD.MAP 512
    s[0x06] = 0x00, s[0x07] = 0x01;                 // DD.BIT 1
    s[0x08] = 0, s[0x09] = 0, s[0x0A] = 3;          // DD.DIR 3
    s[0x0B] = 0x01, s[0x0C] = 0x02;                 // DD.OWN
    s[0x0D] = 0xFF;                                 // DD.ATT
    s[0x0E] = 0xAB, s[0x0F] = 0xCD;                 // DD.DSK
    s[0x10] = 3;                                    // DD.FMT
    s[0x11] = 0, s[0x12] = 18;                      // DD.SPT
    s[0x15] = 0, s[0x16] = 0x01, s[0x17] = 0x23;    // DD.BT
    s[0x18] = 0x45, s[0x19] = 0x67;                 // DD.BSZ
    const std::uint8_t date[5] = {117, 4, 22, 17, 38};
    std::copy(std::begin(date), std::end(date), s.begin() + 0x1A);
    // Exactly 32 characters, so the name fills its field from 0x1F to 0x3E and the options follow
    // directly at 0x3F.
    const std::string name = "NitrOS-9/6809 Level 2 util disk1";
    for (std::size_t i = 0; i < name.size(); ++i)
        s[0x1F + i] = static_cast<std::uint8_t>(name[i]);
    // Bit 7 on the last character marks the end of the name; name_text() has to strip it again.
    s[0x1F + 31] |= 0x80;
    s[0x3F] = 1;    // DD.OPT's first byte
    // No decoded field is compared with this byte, so only the final encode comparison notices if
    // it gets lost.
    s[0x70] = 0x5A; // a later system's field, carried through

    const id_sector id = id_sector::decode(s);
    EXPECT_EQ(id.total_sectors, 4096u);
    EXPECT_EQ(id.track_sectors, 4);
    EXPECT_EQ(id.map_bytes, 512);
    EXPECT_EQ(id.cluster_size(), 1u);
    EXPECT_EQ(id.root_lsn, 3u);
    EXPECT_EQ(id.owner, 0x0102);
    EXPECT_EQ(id.attributes, 0xFF);
    EXPECT_EQ(id.disk_id, 0xABCD);
    EXPECT_EQ(id.format, 3);
    EXPECT_EQ(id.sectors_per_track, 18);
    EXPECT_EQ(id.boot_lsn, 0x123u);
    EXPECT_EQ(id.boot_bytes, 0x4567);
    EXPECT_EQ(os9_date::from(id.created), (os9_date{117, 4, 22, 17, 38}));
    EXPECT_EQ(id.name_text(), name);
    EXPECT_EQ(id.options[0], 1);
    EXPECT_EQ(id.encode(256), s) << "encoding what was decoded gives the same sector";
}

// The sector stores 0 here, and cluster_size() returns 1 in its place.
TEST(rbf_layout, cluster_size_zero_reads_as_one) {
    bytes s(256, 0);
    EXPECT_EQ(id_sector::decode(s).cluster_size(), 1u);
}

TEST(rbf_layout, file_descriptor_fields_and_segment_list) {
    bytes s(256, 0);
    // 0xBF is 1011 1111: bit 7 marks a directory, bit 6 is clear and shows as the dash in
    // "d-ewrewr", and the six permission bits are all set.
    s[0x00] = 0xBF;
    s[0x01] = 0x00, s[0x02] = 0x07;
    const std::uint8_t modified[5] = {124, 1, 2, 3, 4};
    std::copy(std::begin(modified), std::end(modified), s.begin() + 0x03);
    s[0x08] = 2;
    s[0x09] = 0x00, s[0x0A] = 0x01, s[0x0B] = 0x02, s[0x0C] = 0x03;
    s[0x0D] = 124, s[0x0E] = 1, s[0x0F] = 1;
    // Two segments, then the end of the list (count 0); a stale entry after
    // it is not part of the file.
    const std::uint8_t segs[] = {0x00, 0x00, 0x10, 0x00, 0x08, 0x01, 0x00, 0x00, 0x01, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x05};
    // Each segment is five bytes, three of LSN and two of sector count, so 00 00 10 00 08 is 8
    // sectors from LSN 0x10.
    std::copy(std::begin(segs), std::end(segs), s.begin() + 0x10);

    const file_descriptor fd = file_descriptor::decode(s);
    EXPECT_TRUE(fd.is_directory());
    EXPECT_EQ(fd.owner, 7);
    EXPECT_EQ(fd.links, 2);
    EXPECT_EQ(fd.size, 0x10203u);
    // The third entry's count of 0 ends the list, so the fourth, 5 sectors at LSN 0x20, must not
    // be picked up.
    ASSERT_EQ(fd.segments.size(), 2u);
    EXPECT_EQ(fd.segments[0], (segment{0x10, 8}));
    EXPECT_EQ(fd.segments[1], (segment{0x10000, 0x100}));
    // 8 + 0x100 sectors; the stale entry's 5 are not counted.
    EXPECT_EQ(fd.allocated_sectors(), 0x108u);
    // Encoding writes only the segments in the list and zeros the rest, so the stale fourth entry,
    // bytes 15 to 19 of the list, is the one difference from the input.
    bytes expected = s;
    std::fill(expected.begin() + 0x10 + 15, expected.begin() + 0x10 + 20, 0);
    EXPECT_EQ(fd.encode(256), expected);
    EXPECT_EQ(fd.encode(512).size(), 512u) << "a 512-byte sector, zero past the fields";
    EXPECT_EQ(attribute_letters(fd.attributes), "d-ewrewr");
}

TEST(rbf_layout, directory_entry_names_end_in_bit_7) {
    struct name_case {
        const char* what;
        bytes raw;
        // Empty when the raw bytes hold no readable name.
        std::optional<std::string> name;
    };
    const std::vector<name_case> cases = {
        {"parent", {0x2E, 0xAE}, ".."},
        {"self", {0xAE}, "."},
        {"one letter", {0xC1}, "A"},
        {"29 letters",
         [] {
             // All 29 bytes are used, so the end mark sits on the last one and no byte follows it
             // before the LSN.
             bytes b(29, 'X');
             b[28] |= 0x80;
             return b;
         }(),
         std::string(29, 'X')},
        {"no end mark in 29 bytes", bytes(29, 'Y'), std::nullopt},
        {"NUL before the end mark", {'A', 0x00, 0xC2}, std::nullopt},
    };
    for (const auto& c : cases) {
        bytes raw(32, 0);
        std::copy(c.raw.begin(), c.raw.end(), raw.begin());
        // The descriptor's LSN takes the last three of the entry's 32 bytes, right after the 29
        // for the name.
        raw[29] = 0x01, raw[30] = 0x02, raw[31] = 0x03;
        const dir_entry e = dir_entry::decode(raw);
        EXPECT_EQ(e.name(), c.name) << c.what;
        // The LSN is read even when the name can't be, since the two are decoded independently.
        EXPECT_EQ(e.fd_lsn, 0x010203u) << c.what;
        // Only a readable name can be built back into an entry, and that must give the same 32
        // bytes, with the end mark set and zeros after the name.
        if (c.name) {
            bytes again(32, 0);
            dir_entry::make(*c.name, 0x010203).encode(again);
            EXPECT_EQ(again, raw) << c.what;
        }
    }
    // An entry of zeros counts as free, the kind a directory can fill with a new name.
    EXPECT_TRUE(dir_entry::decode(bytes(32, 0)).is_free());
}

TEST(rbf_layout, names_are_checked_and_match_without_case) {
    std::string why;
    EXPECT_TRUE(valid_name("A", &why));
    EXPECT_TRUE(valid_name(std::string(29, 'z'), &why));
    EXPECT_TRUE(valid_name("read.me_1$-x", &why));
    // Both ends of the length range are covered, as 0 and 30 characters fail where 1 and 29 pass.
    // The last name has bytes with bit 7 set, which in an entry would read as the end of the name.
    for (const std::string& bad :
         std::vector<std::string>{"", std::string(30, 'a'), ".", "..", "a/b", "a b", "caf\xc3\xa9"})
        EXPECT_FALSE(valid_name(bad, &why)) << bad;
    EXPECT_TRUE(names_match("CMDS", "cmds"));
    // A name that is only the start of another doesn't match it.
    EXPECT_FALSE(names_match("CMDS", "CMD"));
}

TEST(rbf_layout, a_new_disk_is_laid_out_as_os9_formats_one) {
    testing::memory_disk disk(4096);
    const bytes& img = disk.image();
    const id_sector id = id_sector::decode(bytes(img.begin(), img.begin() + 256));
    EXPECT_EQ(id.total_sectors, 4096u);
    EXPECT_EQ(id.map_bytes, 512) << "4096 clusters / 8";
    EXPECT_EQ(id.cluster_size(), 1u);
    // 512 map bytes fill two 256-byte sectors, LSN 1 and 2, which puts the root's descriptor at 3.
    EXPECT_EQ(id.root_lsn, 3u) << "after LSN 0 and the map's two sectors";
    EXPECT_EQ(id.name_text(), "TEST DISK");
    EXPECT_EQ(img[0x1F + 8], 'K' | 0x80) << "the name's last character has bit 7 set";
    // The map: LSN 0, the map, the root's descriptor and its 8 sectors in use.
    EXPECT_EQ(img[256], 0xFF);
    // Bits run from the high end of each byte, so 12 sectors in use give eight ones in the first
    // byte and four at the top of the second.
    EXPECT_EQ(img[257], 0xF0) << "12 sectors in use: 0-11";
    EXPECT_EQ(img[258], 0x00);
    // The root descriptor: a directory of two entries in 8 sectors from LSN 4.
    const file_descriptor root =
        file_descriptor::decode(bytes(img.begin() + 3 * 256, img.begin() + 4 * 256));
    EXPECT_EQ(attribute_letters(root.attributes), "d-ewrewr");
    // Two entries of 32 bytes. The size counts entries in use, not the 8 sectors set aside for the
    // directory to grow into.
    EXPECT_EQ(root.size, 64u);
    ASSERT_EQ(root.segments.size(), 1u);
    EXPECT_EQ(root.segments[0], (segment{4, 8}));
    // ".." before ".", both leading to the root itself.
    const std::size_t at = 4 * 256;
    EXPECT_EQ(img[at], 0x2E);
    EXPECT_EQ(img[at + 1], 0xAE);
    // Byte 31 is the low byte of the entry's LSN. The root has no parent, so ".." holds the root's
    // own LSN, 3, just as "." does.
    EXPECT_EQ(img[at + 31], 3);
    EXPECT_EQ(img[at + 32], 0xAE);
    EXPECT_EQ(img[at + 63], 3);
    EXPECT_TRUE(disk.check().clean()) << disk.problems();
}

TEST(rbf_layout, map_bits_past_the_last_cluster_are_set) {
    // 4100 sectors: 4100 clusters, 513 map bytes, the last byte's low 4 bits past the end.
    testing::memory_disk disk(4100);
    EXPECT_EQ(disk.vol->id().map_bytes, 513);
    // 4100 = 512 * 8 + 4, so the last byte covers four real clusters, free and clear, and four
    // that don't exist. Those are marked in use so that they are never given out.
    EXPECT_EQ(disk.image()[256 + 512], 0x0F);
    EXPECT_TRUE(disk.check().clean()) << disk.problems();
}

// The map's length is a two-byte field, at most 65535 bytes. 524280 sectors need exactly that
// many; 524288 would need 65536, so the cluster doubles to 2 and the map shrinks to 32768.
TEST(rbf_layout, geometry_grows_the_cluster_until_the_map_fits) {
    struct geometry_case {
        std::uint32_t sectors;
        std::size_t sector_size;
        std::uint32_t cluster;
        std::uint32_t map_bytes;
        std::uint32_t root_lsn;
    };
    const std::vector<geometry_case> cases = {
        {16, 256, 1, 2, 2},
        {524280, 256, 1, 65535, 257},
        {524288, 256, 2, 32768, 129},
        {0xFFFFFF, 256, 64, 32768, 129},
        {0xFFFFFF, 512, 64, 32768, 65},
        {8192, 512, 1, 1024, 3},
    };
    for (const auto& c : cases) {
        format_options o;
        // The cluster size is left at its default, which lets plan() pick the smallest that fits.
        o.total_sectors = c.sectors;
        auto g = formatter::plan(o, c.sector_size);
        ASSERT_TRUE(g.ok()) << c.sectors << ": " << g.error();
        EXPECT_EQ(g->cluster_sectors, c.cluster) << c.sectors;
        EXPECT_EQ(g->map_bytes, c.map_bytes) << c.sectors;
        // The root follows LSN 0 and the map's whole sectors: 65535 bytes take 256 sectors of 256,
        // so it lands at 257. With 512-byte sectors, 32768 bytes take 64, so it lands at 65.
        EXPECT_EQ(g->root_lsn, c.root_lsn) << c.sectors;
    }
    format_options o;
    // One more than 0xFFFFFF, the largest total the three-byte field can hold.
    o.total_sectors = 0x1000000;
    EXPECT_FALSE(formatter::plan(o, 256).ok()) << "past the RBF limit";
    // One below the smallest size accepted in the table above.
    o.total_sectors = 15;
    EXPECT_FALSE(formatter::plan(o, 256).ok());
    // With one-sector clusters the map would need 131072 bytes, and with two 65536, still one too
    // many. Four gives 32768, hence the 4 in the message.
    o.total_sectors = 1 << 20;
    o.cluster_sectors = 1;
    const auto small = formatter::plan(o, 256);
    ASSERT_FALSE(small.ok());
    EXPECT_NE(small.error().find("use at least 4"), std::string::npos) << small.error();
    // A cluster of 3 would give a map of 43691 bytes, which fits, so the refusal can only come
    // from the power-of-two rule.
    o.cluster_sectors = 3;
    EXPECT_FALSE(formatter::plan(o, 256).ok()) << "not a power of two";
}

} // namespace
} // namespace mk::rbf
