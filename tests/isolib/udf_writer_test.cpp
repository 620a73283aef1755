// The UDF writer's structures, checked byte by byte against what ECMA-167 and UDF 2.60 prescribe.
#include <gtest/gtest.h>

#include <cstring>

#include "isolib/Errors.h"
#include "udf_test_support.h"

using namespace udftest;
using namespace isolib::udf;

namespace {

// Builds a small tree, writes it to disk and keeps the writer, so a test can compare sectors read
// back from the file with the writer's own figures. The tree comes to seven nodes: root, docs,
// empty and four files. Members are destroyed in reverse order, so the writer goes before the
// nodes it was given, and the folder is removed last.
struct Image {
    TempDir tmp;
    Tree tree;
    fs::path path;
    Written w;
    Image()
    {
        auto* docs = tree.dir(tree.root, "docs");
        tree.file(docs, "readme.txt", "hello udf\n");
        tree.file(tree.root, "caf\xC3\xA9.txt", "latin one");          // café: 8-bit CS0
        tree.file(tree.root, "\xE6\x97\xA5\xE6\x9C\xAC.bin", "nihon"); // 日本: 16-bit CS0
        tree.dir(docs, "empty");
        // An empty file gets no data sectors from write_image but still counts as a file and a
        // node.
        tree.file(tree.root, "zero", "");
        path = tmp.path / "t.udf";
        w = write_image(tree, path);
    }
    Sector at(uint64_t lba) const { return read_sector(path, lba); }
};

// The location is the number the tag itself must carry: the absolute sector for volume structures,
// but the block within the partition for anything inside one.
void expect_tag(const Sector& s, uint16_t id, uint32_t location)
{
    auto err = check_tag(s.b.data(), S, id, location);
    // The message is evaluated only when the expectation fails, so the dereference happens only
    // when there is an error to show.
    EXPECT_FALSE(err.has_value()) << *err;
}

} // namespace

TEST(UdfWriterStructures, DescriptorsSitAtTheirSectors)
{
    Image im;
    for (uint32_t lba = 0; lba < 16; ++lba)
        EXPECT_EQ(im.at(lba).b, Sector{}.b) << lba;
    const char* vrs[] = {"BEA01", "NSR03", "TEA01"};
    for (int i = 0; i < 3; ++i) {
        Sector s = im.at(16 + i);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(s.b.data()) + 1, 5), vrs[i]);
        EXPECT_EQ(s.b[6], 1);
    }
    // The anchor must be found both at 256 and in the image's last sector, with the same pointers.
    const uint64_t last = im.w.total - 1;
    for (uint64_t lba : {uint64_t{256}, last}) {
        Sector a = im.at(lba);
        expect_tag(a, tag_avdp, static_cast<uint32_t>(lba));
        // Each extent is a byte length followed by a start sector. Sixteen sectors from 32 end at
        // 47, so the reserve sequence starts at 48 and the integrity sequence at 64.
        EXPECT_EQ(get32(a.b.data() + avdp::main_vds), 16u * S);
        EXPECT_EQ(get32(a.b.data() + avdp::main_vds + 4), 32u);
        EXPECT_EQ(get32(a.b.data() + avdp::reserve_vds + 4), 48u);
    }
    const uint16_t sequence[] = {tag_pvd, tag_iuvd, tag_pd, tag_lvd, tag_usd, tag_td};
    for (uint32_t base : {32u, 48u})
        for (uint32_t i = 0; i < 6; ++i)
            expect_tag(im.at(base + i), sequence[i], base + i);
    // Main and reserve sequences say the same, apart from each tag's own location.
    for (uint32_t i = 0; i < 6; ++i) {
        // The first 16 bytes are the tag, whose checksum also changes with the location, so the
        // comparison starts after it.
        Sector m = im.at(32 + i), r = im.at(48 + i);
        EXPECT_EQ(std::memcmp(m.b.data() + 16, r.b.data() + 16, S - 16), 0) << i;
    }
    expect_tag(im.at(64), tag_lvid, 64);
    expect_tag(im.at(65), tag_td, 65);
}

TEST(UdfWriterStructures, LogicalVolumeAndIntegrityCarryRevision260)
{
    Image im;
    // The logical volume descriptor is fourth in the main sequence, 32 + 3; the partition
    // descriptor read below is third, at 34.
    Sector l = im.at(35);
    const uint8_t* d = l.b.data();
    EXPECT_TRUE(regid_is(d + lvd::domain_identifier, "*OSTA UDF Compliant"));
    // The identifier's suffix starts at byte 24, after one flags byte and 23 characters, and opens
    // with the revision in hexadecimal digits.
    EXPECT_EQ(get16(d + lvd::domain_identifier + 24), 0x0260);
    EXPECT_EQ(get32(d + lvd::logical_block_size), S);
    EXPECT_EQ(get32(d + lvd::number_of_maps), 2u);
    // One 6-byte type 1 map plus one 64-byte type 2 map.
    EXPECT_EQ(get32(d + lvd::map_table_length), 70u);
    const uint8_t* m = d + lvd::partition_maps;
    EXPECT_EQ(m[0], 1);
    EXPECT_EQ(m[1], 6);
    // Steps over the type 1 map. The order matters: it makes the physical partition reference 0
    // and the metadata partition reference 1, which the large file test relies on.
    m += 6;
    EXPECT_EQ(m[0], 2);
    EXPECT_EQ(m[1], 64);
    EXPECT_TRUE(regid_is(m + pmap::type2_identifier, "*UDF Metadata Partition"));
    EXPECT_EQ(get32(m + pmap::metadata_file), 0u);
    EXPECT_EQ(get32(m + pmap::metadata_mirror), 1u);
    // All ones means there is no metadata bitmap.
    EXPECT_EQ(get32(m + pmap::metadata_bitmap), 0xFFFFFFFFu);
    EXPECT_EQ(m[pmap::metadata_flags] & 1, 1);
    EXPECT_EQ(get_dstring(d + lvd::logical_volume_identifier, 128), "TESTVOL");

    Sector p = im.at(34);
    EXPECT_EQ(get32(p.b.data() + pd::starting_location), 257u);
    // The partition runs from 257, just after the first anchor, up to but not including the last
    // anchor.
    EXPECT_EQ(get32(p.b.data() + pd::length), im.w.total - 1 - 257);
    EXPECT_EQ(get32(p.b.data() + pd::access_type), pd::access_read_only);

    Sector v = im.at(64);
    const uint8_t* i = v.b.data();
    EXPECT_EQ(get32(i + lvid::integrity_type), lvid::integrity_close);
    EXPECT_EQ(get32(i + lvid::number_of_partitions), 2u);
    // The free space and size tables come first, each with four bytes per partition: 2 * 2 * 4 =
    // 16.
    const uint8_t* iu = i + lvid::free_space_table + 16;
    EXPECT_EQ(get32(iu + lvid::iu_number_of_files), 4u);
    EXPECT_EQ(get32(iu + lvid::iu_number_of_dirs), 3u); // root, docs, empty
    EXPECT_EQ(get16(iu + lvid::iu_min_read), 0x0250);
    EXPECT_EQ(get16(iu + lvid::iu_min_write), 0x0260);
    EXPECT_EQ(get16(iu + lvid::iu_max_write), 0x0260);
    // The next unique ID must lie past those in use. The root has 0 and the others start at 16, so
    // seven nodes need at least 16 + 7 - 1 = 22.
    EXPECT_GE(get64(i + lvid::contents_use), 16u + im.w.writer->node_count() - 1);
}

TEST(UdfWriterStructures, MetadataFileAndMirrorAreIdenticalAndSound)
{
    Image im;
    const auto& w = *im.w.writer;
    const uint32_t ps = w.partition_start();
    Sector mf = im.at(ps), mm = im.at(ps + 1);
    // Tags here count from the partition start, so these are blocks 0 and 1, as the partition map
    // says.
    expect_tag(mf, tag_efe, 0);
    expect_tag(mm, tag_efe, 1);
    EXPECT_EQ(mf.b[efe::icb_tag + icbtag::file_type], 250);
    EXPECT_EQ(mm.b[efe::icb_tag + icbtag::file_type], 251);
    // The first allocation descriptor follows the fixed part of the entry: length, then block. One
    // extent has to cover the whole metadata file.
    const uint32_t len = get32(mf.b.data() + efe::size);
    EXPECT_EQ(len, w.metadata_blocks() * S);
    EXPECT_EQ(get32(mf.b.data() + efe::size + 4), w.metadata_file_block());
    EXPECT_EQ(get32(mm.b.data() + efe::size + 4), w.metadata_mirror_block());
    EXPECT_EQ(w.metadata_blocks() % UdfWriter::allocation_unit, 0u);
    // Even the tags match, because their locations count from the start of the metadata partition
    // and not from either copy.
    for (uint32_t b = 0; b < w.metadata_blocks(); ++b)
        EXPECT_EQ(im.at(ps + w.metadata_file_block() + b).b, im.at(ps + w.metadata_mirror_block() + b).b) << b;
    // Block 0 the file set descriptor, 1 its terminator, then one extended file entry per node.
    expect_tag(im.at(ps + w.metadata_file_block()), tag_fsd, 0);
    expect_tag(im.at(ps + w.metadata_file_block() + 1), tag_td, 1);
    size_t efes = 0;
    for (uint32_t b = 2; b < w.metadata_blocks(); ++b) {
        Sector s = im.at(ps + w.metadata_file_block() + b);
        // Blocks with another tag or none are passed over, so only file entries are counted.
        if (get16(s.b.data()) == tag_efe) {
            expect_tag(s, tag_efe, b);
            ++efes;
        }
    }
    EXPECT_EQ(efes, w.node_count());
}

TEST(UdfWriterStructures, NamesUseEightBitCs0OnlyWhenEveryCharacterFits)
{
    // The byte counts include the leading compression ID: "abc" takes 1 + 3. The emoji needs a
    // surrogate pair, so the last row takes 1 + 2 + 4 = 7.
    struct Row {
        const char* utf8;
        uint8_t id;
        size_t bytes;
    } rows[] = {{"abc", 8, 4}, {"caf\xC3\xA9", 8, 5}, {"\xE6\x97\xA5", 16, 3}, {"a\xF0\x9F\x98\x80", 16, 7}};
    for (const auto& r : rows) {
        Cs0 c = cs0_encode(r.utf8, 255);
        EXPECT_EQ(static_cast<uint8_t>(c.bytes[0]), r.id) << r.utf8;
        EXPECT_EQ(c.bytes.size(), r.bytes) << r.utf8;
        std::string enc;
        auto back = cs0_decode(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &enc);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, r.utf8);
        EXPECT_EQ(enc, r.id == 8 ? "latin-1" : "utf-16_be");
    }
}

TEST(UdfWriterStructures, RefusesNamesNoIdentifierCanHold)
{
    // The ID byte counts towards the limit of 255: 255 letters need 256 bytes and 254 just fit. At
    // two bytes a character, 127 make 255 and 128 make 257.
    Tree t;
    t.file(t.root, std::string(255, 'a'), "x");
    EXPECT_THROW(UdfWriter({}, t.root), isolib::PyCdlibInvalidInput);
    std::string cjk127, cjk128;
    for (int i = 0; i < 127; ++i)
        cjk127 += "\xE6\x97\xA5";
    cjk128 = cjk127 + "\xE6\x97\xA5";
    Tree wide;
    wide.file(wide.root, cjk128, "x");
    EXPECT_THROW(UdfWriter({}, wide.root), isolib::PyCdlibInvalidInput);
    Tree ok;
    ok.file(ok.root, std::string(254, 'a'), "x");
    ok.file(ok.root, cjk127, "y");
    EXPECT_NO_THROW(UdfWriter({}, ok.root));
}

// A file over 4 GiB is one node; its entry holds one descriptor per 2^30 - 2048 bytes, back to back,
// continued in allocation extent descriptors once the entry is full.
class UdfWriterLargeFile : public testing::TestWithParam<uint64_t> {};

// No image is written; single sectors are rendered in memory, so sizes of hundreds of GiB cost
// nothing.
TEST_P(UdfWriterLargeFile, SplitsAllocationDescriptorsAt1GiBLess2048)
{
    Tree t;
    const uint64_t size = GetParam();
    auto* big = t.sparse_file(t.root, "big.bin", size);
    UdfWriter w({}, t.root);
    w.plan_head(16);
    // The data position depends on the metadata size, so it is set after plan_head, and before
    // finish so the descriptors can use it.
    big->data_lba = w.partition_start() + w.metadata_sectors();
    w.finish(big->data_lba + static_cast<uint32_t>((size + S - 1) / S));
    uint8_t fe[S];
    // Node 0 is the root, so node 1 is the big file.
    w.render(w.partition_start() + w.metadata_file_block() + w.file_entry_block(1), fe);
    ASSERT_FALSE(check_tag(fe, S, tag_efe, w.file_entry_block(1)).has_value());
    EXPECT_EQ(get64(fe + efe::information_length), size);
    EXPECT_EQ(get16(fe + efe::icb_tag + icbtag::flags) & icbtag::ad_mask, icbtag::ad_long);
    uint64_t total = 0, count = 0;
    uint32_t expect_block = big->data_lba - w.partition_start();
    const uint8_t* ads = fe + efe::size;
    uint32_t l_ad = get32(fe + efe::ad_length);
    uint8_t aed_block[S];
    // The hop limit ends the walk if continuations ever form a loop.
    for (int hops = 0; hops < 100;) {
        ASSERT_EQ(l_ad % 16, 0u);
        bool continued = false;
        for (uint32_t off = 0; off < l_ad; off += 16) {
            const uint8_t* ad = ads + off;
            // The low 30 bits are the length and the top two the extent type, where 3 means the
            // list continues elsewhere.
            const uint32_t len = get32(ad) & 0x3FFFFFFF;
            if (get32(ad) >> 30 == 3) {
                EXPECT_EQ(off + 16, l_ad); // a continuation ends its list
                EXPECT_EQ(get16(ad + 8), 1);
                // Read before rendering, since the descriptor may lie in the very buffer that
                // render overwrites.
                const uint32_t b = get32(ad + 4);
                w.render(w.partition_start() + w.metadata_file_block() + b, aed_block);
                ASSERT_FALSE(check_tag(aed_block, S, tag_aed, b).has_value());
                ads = aed_block + aed::size;
                l_ad = get32(aed_block + aed::ad_length);
                continued = true;
                ++hops;
                break;
            }
            EXPECT_EQ(get32(ad) >> 30, 0u);
            total += len;
            ++count;
            // The total already includes this extent, so only the last one may be shorter than the
            // maximum.
            if (total < size) {
                EXPECT_EQ(len, max_extent_length);
            }
            EXPECT_EQ(get32(ad + 4), expect_block);
            EXPECT_EQ(get16(ad + 8), 0); // the physical partition
            expect_block += static_cast<uint32_t>(max_extent_length / S);
        }
        if (!continued)
            break;
    }
    EXPECT_EQ(count, (size + max_extent_length - 1) / max_extent_length);
    EXPECT_EQ(total, size);
}

// The last size needs 301 descriptors: 113 and a continuation fill the entry, 125 and another fill
// the first block, and 63 are left for the second.
INSTANTIATE_TEST_SUITE_P(Sizes, UdfWriterLargeFile,
                         testing::Values(5ull * 1024 * 1024 * 1024 + 123, // six descriptors in the entry
                                         114 * max_extent_length,         // exactly a full entry
                                         300 * max_extent_length + 5));   // two continuation blocks

TEST(UdfWriterStructures, OwnsOnlyItsSectorsAndRefusesOthers)
{
    Image im;
    auto r = im.w.writer->owned_ranges();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].first, 16u);
    EXPECT_EQ(r[0].first + r[0].count, im.w.writer->partition_start() + im.w.writer->metadata_sectors());
    EXPECT_EQ(r[1].first, im.w.total - 1);
    uint8_t buf[S];
    EXPECT_THROW(im.w.writer->render(5, buf), isolib::PyCdlibInternalError);
    // This is the first sector after the metadata, where file data begins; the writer does not
    // render file contents.
    EXPECT_THROW(im.w.writer->render(r[0].first + r[0].count, buf), isolib::PyCdlibInternalError);
}
