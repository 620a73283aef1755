// The UDF reader: images of other writers (genisoimage), structures our writer never makes (plain file
// entries, short and embedded descriptors, continuation extents, scattered extents), and hostile images
// that must give a clear PyCdlibInvalidISO, or cost the damaged entry named with the reason, instead
// of a crash or a hang.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "isolib/Errors.h"
#include "udf_test_support.h"

using namespace udftest;
using namespace isolib::udf;
using Files = std::map<std::string, std::string>;
using Dirs = std::set<std::string>;

namespace {

void walk_ours(const isolib::UDFFileEntry& e, const std::string& path, const ByteSource& src, Files& files, Dirs& dirs)
{
    for (const auto& c : e.children) {
        const std::string p = path.empty() ? c->file_identifier() : path + "/" + c->file_identifier();
        if (c->is_dir()) {
            dirs.insert(p);
            walk_ours(*c, p, src, files, dirs);
        } else {
            files[p] = entry_bytes(src, *c);
        }
    }
}

void walk_disk(const fs::path& base, Files& files, Dirs& dirs)
{
    for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), base).string();
        if (it->is_directory())
            dirs.insert(rel);
        else
            files[rel] = read_file(it->path());
    }
}

void write_file(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

Files seven_zip(const fs::path& img, const fs::path& out, Dirs* dirs = nullptr)
{
    int rc = 0;
    const std::string log = run("7z x -tudf -y -o" + quote(out) + " " + quote(img), &rc);
    EXPECT_EQ(rc, 0) << log;
    Files files;
    Dirs d;
    walk_disk(out, files, d);
    if (dirs)
        *dirs = d;
    return files;
}

// An image of ours whose metadata the test rewrites, in the metadata file and its mirror alike.
struct Patchable {
    TempDir tmp;
    Tree tree;
    fs::path img;
    Written w;
    std::string multi_bytes;

    // `more` adds to the tree before it is written.
    explicit Patchable(const std::function<void(Tree&)>& more = {})
    {
        std::mt19937 rng(11);
        multi_bytes.resize(3 * 2048 + 100);
        for (auto& c : multi_bytes)
            c = static_cast<char>(rng());
        auto* docs = tree.dir(tree.root, "docs");
        tree.file(docs, "readme.txt", "hello udf\n");
        tree.dir(docs, "empty");
        tree.file(tree.dir(docs, "sub"), "x.txt", "xx");
        tree.file(tree.root, "multi.bin", multi_bytes);
        tree.file(tree.root, "zero", "");
        if (more)
            more(tree);
        img = tmp.path / "p.udf";
        w = write_image(tree, img);
    }
    size_t index(const std::string& name) const
    {
        for (size_t i = 0; i < w.writer->node_count(); ++i)
            if (w.writer->node(i)->name == name)
                return i;
        throw std::runtime_error("no node " + name);
    }
    uint32_t fe(const std::string& name) const { return w.writer->file_entry_block(index(name)); }
    uint32_t ps() const { return w.writer->partition_start(); }
    // Partition-relative first block of a file's data.
    uint32_t data_block(const std::string& name) const { return w.writer->node(index(name))->data_lba - ps(); }
    uint64_t meta_lba(uint32_t block, bool mirror) const
    {
        return ps() + (mirror ? w.writer->metadata_mirror_block() : w.writer->metadata_file_block()) + block;
    }
    Sector meta(uint32_t block) const { return read_sector(img, meta_lba(block, false)); }
    void put_meta(uint32_t block, const Sector& s, bool main = true, bool mirror = true) const
    {
        if (main)
            write_sector(img, meta_lba(block, false), s);
        if (mirror)
            write_sector(img, meta_lba(block, true), s);
    }
    std::unique_ptr<UdfVolume> read() const
    {
        FileSource src(img);
        return UdfVolume::read(src);
    }
    // Rewrites a node's extended file entry through fn, then makes its tag sound again.
    template <class F>
    void edit_entry(const std::string& name, F fn, bool main = true, bool mirror = true) const
    {
        const uint32_t b = fe(name);
        Sector s = meta(b);
        fn(s.b.data());
        retag_efe(s.b.data(), b);
        put_meta(b, s, main, mirror);
    }
    static void retag_efe(uint8_t* d, uint32_t location)
    {
        finish_tag(d, tag_efe, location, efe::size + get32(d + efe::ea_length) + get32(d + efe::ad_length));
    }
    // Rewrites the identifier `name` inside folder `dir` through fn (fid bytes), keeping its tag sound.
    template <class F>
    void edit_fid(const std::string& dir, const std::string& name, F fn) const
    {
        const uint32_t b = fe(dir) + 1; // the folder's first identifier block
        Sector s = meta(b);
        for (size_t off = 0; off + fid::size < S;) {
            uint8_t* f = s.b.data() + off;
            const size_t l_fi = f[fid::identifier_length];
            const size_t len = (fid::size + get16(f + fid::iu_length) + l_fi + 3) / 4 * 4;
            if (l_fi == name.size() + 1 && std::memcmp(f + fid::size + 1, name.data(), name.size()) == 0) {
                fn(f);
                finish_tag(f, tag_fid, b,
                           (fid::size + get16(f + fid::iu_length) + f[fid::identifier_length] + 3) / 4 * 4);
                put_meta(b, s);
                return;
            }
            off += len;
        }
        throw std::runtime_error("no identifier " + name);
    }
};

void put_long_ad(uint8_t* p, uint32_t length_and_type, uint32_t block, uint16_t partition)
{
    std::memset(p, 0, 16);
    put32(p, length_and_type);
    put32(p + 4, block);
    put16(p + 8, partition);
}

void set_long_ads(uint8_t* e, const std::vector<std::array<uint32_t, 3>>& ads)
{
    std::memset(e + efe::size, 0, S - efe::size);
    put16(e + efe::icb_tag + icbtag::flags, icbtag::ad_long);
    for (size_t i = 0; i < ads.size(); ++i)
        put_long_ad(e + efe::size + 16 * i, ads[i][0], ads[i][1], static_cast<uint16_t>(ads[i][2]));
    put32(e + efe::ad_length, static_cast<uint32_t>(16 * ads.size()));
}

// Why the image cannot be read, or what the damage cost of its tree (the reasons of the entries
// it left out); "" for a sound image.
std::string read_error(const Patchable& p)
{
    try {
        std::string lost;
        const auto vol = p.read();
        for (const isolib::UdfLoss& loss : vol->losses())
            lost += loss.path + ": " + loss.reason + "\n";
        return lost;
    } catch (const isolib::PyCdlibInvalidISO& e) {
        return e.what();
    }
}

} // namespace

TEST(UdfReaderOtherWriters, GenisoimageBridgeImageListsAndExtractsAsSevenZipShows)
{
    if (!have_tool("genisoimage") || !have_tool("7z"))
        GTEST_SKIP() << "genisoimage or 7z missing";
    TempDir tmp;
    const fs::path src = tmp.path / "src";
    std::mt19937 rng(3);
    std::string noise(70000, '\0');
    for (auto& c : noise)
        c = static_cast<char>(rng());
    write_file(src / "a.txt", "hi\n");
    write_file(src / "caf\xC3\xA9.txt", "latin");
    write_file(src / "sub" / "deeper" / "\xE6\x97\xA5\xE6\x9C\xAC.txt", "jp");
    write_file(src / "sub" / "noise.bin", noise);
    write_file(src / "zero", "");
    fs::create_directories(src / "emptyd");
    const fs::path img = tmp.path / "g.iso";
    int rc = 0;
    const std::string log =
        run("genisoimage -quiet -input-charset utf-8 -R -J -udf -o " + quote(img) + " " + quote(src) + " 2>&1", &rc);
    ASSERT_EQ(rc, 0) << log;

    FileSource in(img);
    ASSERT_TRUE(has_udf(in));
    auto vol = UdfVolume::read(in);
    EXPECT_EQ(vol->revision(), 0x0102);
    Files ours;
    Dirs our_dirs;
    walk_ours(*vol->root(), "", in, ours, our_dirs);
    Dirs their_dirs;
    const Files theirs = seven_zip(img, tmp.path / "x", &their_dirs);
    EXPECT_TRUE(same_files(ours, theirs));
    EXPECT_EQ(our_dirs, their_dirs);
    Files source;
    Dirs source_dirs;
    walk_disk(src, source, source_dirs);
    EXPECT_TRUE(same_files(ours, source));
    EXPECT_EQ(vol->find("/sub/deeper/\xE6\x97\xA5\xE6\x9C\xAC.txt")->file_ident->encoding, "utf-16_be");
}

TEST(UdfReaderStructures, ScatteredExtentsAreFollowedInDescriptorOrder)
{
    Patchable p;
    const uint32_t d = p.data_block("multi.bin");
    p.edit_entry("multi.bin", [&](uint8_t* e) {
        set_long_ads(e, {{2048, d + 2, 0}, {2048, d + 1, 0}, {2048, d, 0}, {100, d + 3, 0}});
    });
    const std::string& m = p.multi_bytes;
    const std::string expected =
        m.substr(2 * 2048, 2048) + m.substr(2048, 2048) + m.substr(0, 2048) + m.substr(3 * 2048, 100);
    auto vol = p.read();
    auto* f = vol->find("/multi.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->extents.size(), 4u);
    FileSource src(p.img);
    EXPECT_TRUE(same_bytes(entry_bytes(src, *f), expected));
    if (have_tool("7z")) {
        EXPECT_TRUE(same_bytes(seven_zip(p.img, p.tmp.path / "x")["multi.bin"], expected));
    }
}

// 7z refuses allocated-but-unrecorded extents, so only our reader is asked here.
TEST(UdfReaderStructures, UnrecordedExtentReadsAsZeros)
{
    Patchable p;
    const uint32_t d = p.data_block("multi.bin");
    p.edit_entry("multi.bin", [&](uint8_t* e) {
        set_long_ads(e, {{2048, d, 0}, {(1u << 30) | 2048, 0, 0}, {(2u << 30) | 2048, 0, 0}, {100, d + 3, 0}});
    });
    const std::string& m = p.multi_bytes;
    const std::string expected = m.substr(0, 2048) + std::string(4096, '\0') + m.substr(3 * 2048, 100);
    auto vol = p.read();
    auto* f = vol->find("/multi.bin");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->extents.size(), 4u);
    EXPECT_FALSE(f->extents[1].recorded);
    EXPECT_FALSE(f->extents[2].recorded);
    FileSource src(p.img);
    EXPECT_TRUE(same_bytes(entry_bytes(src, *f), expected));
}

TEST(UdfReaderStructures, AllocationExtentContinuationIsFollowed)
{
    Patchable p;
    const uint32_t d = p.data_block("multi.bin");
    // The continuation lives in an unused block of the physical partition (block 2).
    Sector aed_sector;
    uint8_t* a = aed_sector.b.data();
    put_long_ad(a + aed::size, 2048, d + 1, 0);
    put_long_ad(a + aed::size + 16, 2048 + 100, d + 2, 0);
    put32(a + aed::ad_length, 32);
    finish_tag(a, tag_aed, 2, aed::size + 32);
    write_sector(p.img, p.ps() + 2, aed_sector);
    p.edit_entry("multi.bin", [&](uint8_t* e) { set_long_ads(e, {{2048, d, 0}, {(3u << 30) | 2048, 2, 0}}); });
    auto vol = p.read();
    auto* f = vol->find("/multi.bin");
    ASSERT_NE(f, nullptr);
    FileSource src(p.img);
    EXPECT_TRUE(same_bytes(entry_bytes(src, *f), p.multi_bytes));
}

TEST(UdfReaderStructures, EmbeddedDataIsRead)
{
    Patchable p;
    const std::string inline_text = "inline data!";
    p.edit_entry("readme.txt", [&](uint8_t* e) {
        std::memset(e + efe::size, 0, S - efe::size);
        put16(e + efe::icb_tag + icbtag::flags, icbtag::ad_embedded);
        std::memcpy(e + efe::size, inline_text.data(), inline_text.size());
        put32(e + efe::ad_length, static_cast<uint32_t>(inline_text.size()));
        put64(e + efe::information_length, inline_text.size());
    });
    auto vol = p.read();
    auto* f = vol->find("/docs/readme.txt");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->is_embedded);
    EXPECT_EQ(f->embedded_data, inline_text);
    EXPECT_TRUE(f->extents.empty());
    if (have_tool("7z")) {
        EXPECT_EQ(seven_zip(p.img, p.tmp.path / "x")["docs/readme.txt"], inline_text);
    }
}

// A plain (not extended) file entry with short descriptors, as UDF 1.02 to 2.01 writers record them.
TEST(UdfReaderStructures, PlainFileEntryWithShortDescriptorsIsRead)
{
    Patchable p;
    const uint32_t b = p.fe("docs");
    Sector s = p.meta(b);
    const uint8_t* x = s.b.data();
    Sector f;
    uint8_t* o = f.b.data();
    std::memcpy(o + fe::icb_tag, x + efe::icb_tag, icbtag::size);
    std::memcpy(o + fe::uid, x + efe::uid, 20); // uid .. record length
    put64(o + fe::information_length, get64(x + efe::information_length));
    put64(o + fe::blocks_recorded, get64(x + efe::blocks_recorded));
    std::memcpy(o + fe::modification_time, x + efe::modification_time, 12);
    std::memcpy(o + fe::implementation_identifier, x + efe::implementation_identifier, 32);
    put64(o + fe::unique_id, get64(x + efe::unique_id));
    put16(o + fe::icb_tag + icbtag::flags, icbtag::ad_short);
    put32(o + fe::size, get32(x + efe::size));         // length
    put32(o + fe::size + 4, get32(x + efe::size + 4)); // block, same (metadata) partition
    put32(o + fe::ad_length, 8);
    finish_tag(o, tag_fe, b, fe::size + 8, 2);
    p.put_meta(b, f);
    auto vol = p.read();
    ASSERT_NE(vol->find("/docs/sub/x.txt"), nullptr);
    FileSource src(p.img);
    EXPECT_EQ(entry_bytes(src, *vol->find("/docs/readme.txt")), "hello udf\n");
    EXPECT_EQ(vol->find("/docs")->children.size(), 3u);
}

TEST(UdfReaderStructures, DamagedMetadataFileFallsBackToMirror)
{
    Patchable p;
    Sector s = p.meta(p.fe("docs"));
    s.b[efe::size + 1] ^= 0x55; // breaks the CRC
    p.put_meta(p.fe("docs"), s, true, false);
    auto vol = p.read();
    EXPECT_TRUE(vol->used_metadata_mirror());
    ASSERT_NE(vol->find("/docs/readme.txt"), nullptr);
}

// Where the mirror costs no less than the metadata file, the file's tree is kept, and what is said
// of the image is what was read past in it, not in the mirror.
TEST(UdfReaderStructures, TreeKeptOverMirrorKeepsItsOwnOddities)
{
    Patchable p;
    Sector damaged = p.meta(p.fe("multi.bin"));
    damaged.b[tag::checksum] ^= 0xFF; // a loss in both copies
    p.put_meta(p.fe("multi.bin"), damaged);
    const uint32_t b = p.fe("readme.txt");
    Sector lying = p.meta(b);
    uint8_t* d = lying.b.data();
    finish_tag(d, tag_efe, b + 7, efe::size + get32(d + efe::ea_length) + get32(d + efe::ad_length));
    p.put_meta(b, lying, true, false); // read past in the metadata file alone
    const auto vol = p.read();
    EXPECT_FALSE(vol->used_metadata_mirror());
    EXPECT_EQ(vol->loss_count(), 1u);
    ASSERT_EQ(vol->oddities().size(), 1u);
    EXPECT_NE(vol->oddities()[0].find("records its location as block " + std::to_string(b + 7)), std::string::npos)
        << vol->oddities()[0];
}

TEST(UdfReaderStructures, DamagedMainVolumeDescriptorSequenceFallsBackToReserve)
{
    Patchable p;
    Sector l = read_sector(p.img, 35); // the main logical volume descriptor
    l.b[100] ^= 1;
    write_sector(p.img, 35, l);
    EXPECT_NE(p.read()->find("/multi.bin"), nullptr);
}

// Hostile images: each must fail with a clear PyCdlibInvalidISO naming the fault.
TEST(UdfReaderHostile, BadCrcInBothMetadataCopiesIsReported)
{
    Patchable p;
    Sector s = p.meta(p.fe("docs"));
    s.b[efe::size + 1] ^= 0x55;
    p.put_meta(p.fe("docs"), s);
    EXPECT_NE(read_error(p).find("bad CRC"), std::string::npos) << read_error(p);
}

TEST(UdfReaderHostile, BadTagChecksumIsReported)
{
    Patchable p;
    Sector s = p.meta(p.fe("multi.bin"));
    s.b[tag::checksum] ^= 0xFF;
    p.put_meta(p.fe("multi.bin"), s);
    EXPECT_NE(read_error(p).find("bad tag checksum"), std::string::npos) << read_error(p);
}

TEST(UdfReaderHostile, DirectoryLoopIsLeftOutAndSaid)
{
    Patchable p;
    const uint32_t root_fe = p.w.writer->file_entry_block(0);
    p.edit_fid("sub", "x.txt", [&](uint8_t* f) {
        f[fid::characteristics] = fid::directory;
        put32(f + fid::icb + 4, root_fe);
    });
    EXPECT_NE(read_error(p).find("directory loop"), std::string::npos) << read_error(p);
}

// Only a folder above itself is a loop: one that two identifiers name is shown under both.
TEST(UdfReaderHostile, FolderReachedTwiceIsShownUnderBothNames)
{
    Patchable p;
    p.edit_fid("sub", "x.txt", [&](uint8_t* f) {
        f[fid::characteristics] = fid::directory;
        put32(f + fid::icb + 4, p.fe("empty"));
    });
    EXPECT_EQ(read_error(p), "");
    const auto vol = p.read();
    ASSERT_NE(vol->find("/docs/sub/x.txt"), nullptr);
    EXPECT_TRUE(vol->find("/docs/sub/x.txt")->is_dir());
    EXPECT_TRUE(vol->find("/docs/empty")->is_dir());
    EXPECT_NE(vol->find("/docs/readme.txt"), nullptr);
}

// Folders that name the next one twice at every level would multiply without end if each were read
// again: past a bound the reach is left out, and said.
TEST(UdfReaderHostile, FoldersReachedTwiceAtEveryLevelAreBounded)
{
    constexpr int levels = 24; // 2^24 paths
    Patchable p([](Tree& t) {
        auto* cur = t.dir(t.root, "chain");
        for (int i = 0; i < levels; ++i) {
            t.dir(cur, "b" + std::to_string(i));
            cur = t.dir(cur, "a" + std::to_string(i));
        }
    });
    for (int i = 0; i < levels; ++i)
        p.edit_fid(i == 0 ? "chain" : "a" + std::to_string(i - 1), "b" + std::to_string(i),
                   [&](uint8_t* f) { put32(f + fid::icb + 4, p.fe("a" + std::to_string(i))); });
    const auto vol = p.read();
    EXPECT_LT(vol->entry_count(), 300'000u);
    ASSERT_GT(vol->loss_count(), 0u);
    EXPECT_NE(vol->losses()[0].reason.find("reached more than once hold more than"), std::string::npos)
        << vol->losses()[0].reason;
    EXPECT_NE(vol->find("/docs/readme.txt"), nullptr);
}

TEST(UdfReaderHostile, ExtentOutsideVolumeIsRefused)
{
    Patchable p;
    p.edit_entry("multi.bin", [&](uint8_t* e) { set_long_ads(e, {{3 * 2048 + 100, 0x7FFFFF00, 0}}); });
    EXPECT_NE(read_error(p).find("outside the image"), std::string::npos) << read_error(p);
}

TEST(UdfReaderHostile, AbsurdDescriptorLengthIsRefused)
{
    Patchable p;
    const uint32_t b = p.fe("multi.bin");
    Sector s = p.meta(b);
    put32(s.b.data() + efe::ad_length, 0xFFFFFFF0);
    finish_tag(s.b.data(), tag_efe, b, S); // a sound tag over the whole block
    p.put_meta(b, s);
    EXPECT_NE(read_error(p).find("past its block"), std::string::npos) << read_error(p);
}

TEST(UdfReaderHostile, AllocationExtentLoopIsRefused)
{
    Patchable p;
    Sector aed_sector;
    uint8_t* a = aed_sector.b.data();
    put_long_ad(a + aed::size, (3u << 30) | 2048, 2, 0); // continues at itself
    put32(a + aed::ad_length, 16);
    finish_tag(a, tag_aed, 2, aed::size + 16);
    write_sector(p.img, p.ps() + 2, aed_sector);
    p.edit_entry("multi.bin", [&](uint8_t* e) { set_long_ads(e, {{(3u << 30) | 2048, 2, 0}}); });
    EXPECT_NE(read_error(p).find("form a loop"), std::string::npos) << read_error(p);
}

// A chain of continuations is walked, not recursed into: thousands of links must not exhaust the stack.
TEST(UdfReaderStructures, LongChainOfAllocationExtentsIsFollowed)
{
    Patchable p;
    constexpr uint32_t links = 8000;
    const uint32_t first = p.w.total - p.ps(); // the chain lies after the image's end, in blocks added for it
    std::string chain;
    for (uint32_t i = 0; i < links; ++i) {
        Sector s;
        uint8_t* a = s.b.data();
        if (i + 1 < links)
            put_long_ad(a + aed::size, (3u << 30) | S, first + i + 1, 0);
        else
            put_long_ad(a + aed::size, static_cast<uint32_t>(p.multi_bytes.size()), p.data_block("multi.bin"), 0);
        put32(a + aed::ad_length, 16);
        finish_tag(a, tag_aed, first + i, aed::size + 16);
        chain.append(reinterpret_cast<const char*>(a), S);
    }
    std::ofstream(p.img, std::ios::binary | std::ios::app) << chain;
    p.edit_entry("multi.bin", [&](uint8_t* e) { set_long_ads(e, {{(3u << 30) | S, first, 0}}); });
    auto vol = p.read();
    FileSource src(p.img);
    EXPECT_TRUE(same_bytes(entry_bytes(src, *vol->find("/multi.bin")), p.multi_bytes));
}

TEST(UdfReaderHostile, FileLongerThanItsExtentsIsRefused)
{
    Patchable p;
    p.edit_entry("multi.bin", [&](uint8_t* e) { put64(e + efe::information_length, uint64_t{1} << 40); });
    EXPECT_NE(read_error(p).find("extents hold only"), std::string::npos) << read_error(p);
}

TEST(UdfReaderHostile, AbsurdFolderLengthIsRefused)
{
    Patchable p;
    p.edit_entry("docs", [&](uint8_t* e) {
        // 100 GiB of unrecorded extents: sound on their face, far more than any folder may hold.
        put64(e + efe::information_length, uint64_t{100} * 0x3FFFF800);
        for (int i = 0; i < 100; ++i)
            put_long_ad(e + efe::size + 16 * i, (1u << 30) | 0x3FFFF800, 0, 0);
        put32(e + efe::ad_length, 1600);
    });
    const std::string err = read_error(p);
    EXPECT_FALSE(err.empty());
    EXPECT_NE(err.find("claims"), std::string::npos) << err;
}

TEST(UdfReaderHostile, FolderNestedTooDeepIsLeftOut)
{
    TempDir tmp;
    Tree t;
    auto* cur = t.root;
    // Past the 4096 levels the ISO 9660 and Joliet readers take too.
    for (int i = 0; i < 4100; ++i)
        cur = t.dir(cur, "d");
    const fs::path img = tmp.path / "deep.udf";
    write_image(t, img);
    FileSource src(img);
    // The folder past the limit is left out, and said; the levels above it are read.
    const auto vol = UdfVolume::read(src);
    ASSERT_EQ(vol->loss_count(), 1u);
    EXPECT_NE(vol->losses()[0].reason.find("deeper than"), std::string::npos) << vol->losses()[0].reason;
    EXPECT_EQ(std::count(vol->losses()[0].path.begin(), vol->losses()[0].path.end(), '/'), 4097);
}

TEST(UdfReaderHostile, UnsafeNameIsRefused)
{
    Patchable p;
    p.edit_fid("docs", "readme.txt", [&](uint8_t* f) {
        f[fid::identifier_length] = 3;
        std::memcpy(f + fid::size + 1, "..", 2);
    });
    EXPECT_NE(read_error(p).find("unsafe name"), std::string::npos) << read_error(p);
}

// A damaged descriptor the tree does not hang on (the primary volume descriptor, in both sequences)
// costs what it describes: the volume identifier.
TEST(UdfReaderHostile, DamagedPrimaryVolumeDescriptorIsPassedBy)
{
    Patchable p;
    int damaged = 0;
    for (uint64_t lba = 32; lba < 64; ++lba) {
        Sector d = read_sector(p.img, lba);
        if (get16(d.b.data()) != tag_pvd)
            continue;
        d.b[tag::checksum] ^= 0xFF;
        write_sector(p.img, lba, d);
        ++damaged;
    }
    ASSERT_EQ(damaged, 2);
    EXPECT_EQ(read_error(p), "");
    const auto vol = p.read();
    EXPECT_EQ(vol->volume_identifier(), "");
    EXPECT_NE(vol->find("/docs/readme.txt"), nullptr);
    ASSERT_EQ(vol->oddities().size(), 1u);
    EXPECT_NE(vol->oddities()[0].find("bad tag checksum; it was passed by"), std::string::npos) << vol->oddities()[0];
}

// A sound descriptor whose tag records another block than its own is read, as other readers read it,
// and said.
TEST(UdfReaderHostile, TagLocationThatLiesIsReadPastAndSaid)
{
    Patchable p;
    const uint32_t b = p.fe("readme.txt");
    Sector s = p.meta(b);
    uint8_t* d = s.b.data();
    finish_tag(d, tag_efe, b + 7, efe::size + get32(d + efe::ea_length) + get32(d + efe::ad_length));
    p.put_meta(b, s);
    EXPECT_EQ(read_error(p), "");
    const auto vol = p.read();
    ASSERT_EQ(vol->oddities().size(), 1u);
    EXPECT_NE(vol->oddities()[0].find("records its location as block " + std::to_string(b + 7)), std::string::npos)
        << vol->oddities()[0];
    FileSource src(p.img);
    EXPECT_TRUE(same_bytes(entry_bytes(src, *vol->find("/docs/readme.txt")), "hello udf\n"));
}

// Fields of what the whole tree hangs on that cannot be right are read past, as other readers read
// them, and said: a count of partition maps past those the table holds, a bad CRC of the root entry.
TEST(UdfReaderHostile, FieldsTheTreeHangsOnAreReadPastAndSaid)
{
    Patchable p;
    for (uint64_t lba : {uint64_t{35}, uint64_t{51}}) {
        Sector l = read_sector(p.img, lba);
        ASSERT_EQ(get16(l.b.data()), tag_lvd);
        put32(l.b.data() + lvd::number_of_maps, get32(l.b.data() + lvd::number_of_maps) + 3);
        finish_tag(l.b.data(), tag_lvd, static_cast<uint32_t>(lba), get16(l.b.data() + tag::crc_length) + tag::size);
        write_sector(p.img, lba, l);
    }
    const uint32_t root = p.w.writer->file_entry_block(0);
    Sector r = p.meta(root);
    r.b[fe::uid] ^= 0x01; // covered by the CRC alone
    p.put_meta(root, r);
    EXPECT_EQ(read_error(p), "");
    const auto vol = p.read();
    std::string said;
    for (const std::string& odd : vol->oddities())
        said += odd + "\n";
    EXPECT_NE(said.find("partition maps; 2 were found"), std::string::npos) << said;
    EXPECT_NE(said.find("has a bad CRC; it was read as it is"), std::string::npos) << said;
    EXPECT_NE(vol->find("/docs/readme.txt"), nullptr);
}

TEST(UdfReaderHostile, SparablePartitionIsRefusedClearly)
{
    Patchable p;
    for (uint64_t lba : {uint64_t{35}, uint64_t{51}}) {
        Sector l = read_sector(p.img, lba);
        uint8_t* m = l.b.data() + lvd::partition_maps + pmap::type1_size;
        put_udf_regid(m + pmap::type2_identifier, "*UDF Sparable Partition", 0x0260);
        finish_tag(l.b.data(), tag_lvd, static_cast<uint32_t>(lba), lvd::partition_maps + 70);
        write_sector(p.img, lba, l);
    }
    EXPECT_NE(read_error(p).find("sparable partition"), std::string::npos) << read_error(p);
    EXPECT_NE(read_error(p).find("which is not supported"), std::string::npos) << read_error(p);
}

TEST(UdfReaderHostile, TruncatedImageIsRefused)
{
    Patchable p;
    fs::resize_file(p.img, uint64_t{p.ps() + 40} * S);
    const std::string err = read_error(p);
    EXPECT_FALSE(err.empty());
}

TEST(UdfReaderHostile, NoAnchorIsRefused)
{
    TempDir tmp;
    const fs::path img = tmp.path / "zeros.img";
    std::ofstream(img, std::ios::binary).close();
    fs::resize_file(img, 600 * S);
    FileSource src(img);
    EXPECT_FALSE(has_udf(src));
    EXPECT_THROW(UdfVolume::read(src), isolib::PyCdlibInvalidISO);
}
