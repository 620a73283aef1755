// The engine's image object: record type installed, large files as fragments, Joliet names by
// characters, fragmented files read whole, shared data written once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <isolib/Errors.h>
#include <isolib/LookupSteps.h>
#include <isolib/UDFFileEntry.h>
#include <isolib/Utils.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "PyCdlibPatch.h"

using namespace isolib;
namespace fs = std::filesystem;

namespace {

// 4,294,965,248 bytes, the largest multiple of 2048 that fits in 32 bits. Each fragment but the
// last thus ends on a block boundary, and the next one can follow without a gap.
constexpr uint64_t FRAG = 0xFFFFF800ULL;

struct Scratch {
    Scratch()
    {
        std::string t = (fs::temp_directory_path() / "tv_patch_XXXXXX").string();
        // `mkdtemp` writes the chosen name over the X characters, so it needs the string's own
        // writable buffer.
        path = mkdtemp(t.data());
    }
    ~Scratch()
    {
        std::error_code ec;
        // The error code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path, ec);
    }
    fs::path operator/(const std::string& s) const { return path / s; }
    fs::path path;
};

void put(const fs::path& p, const std::string& s)
{
    std::ofstream f(p, std::ios::binary);
    f << s;
}

std::string get(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The output of `std::mt19937` is fixed by the standard, so a test can rebuild the expected
// content from length and seed instead of keeping it.
std::string bytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    std::mt19937 g(seed);
    for (auto& c : s)
        c = char(g());
    return s;
}

// Returns stdout and stderr together and drops the exit status, so callers judge a command by the
// files it leaves. Reading to the end and then calling `pclose` means the command has finished
// when this returns. A failed `popen` gives an empty string.
std::string run(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(("LANG=C.UTF-8 " + cmd + " 2>&1").c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        pclose(p);
    return out;
}

// Gives the message of an `E`, or an empty string when nothing was thrown. An exception of another
// type passes through and fails the test, so one comparison checks both type and text.
template <typename E>
std::string error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "";
}

// Compares the raw identifier, so a Joliet name has to be passed as UTF-16BE. The result keeps the
// order of the children, and its pointers last as long as `dir` holds them.
std::vector<DirectoryRecord*> named(DirectoryRecord* dir, const std::string& ident)
{
    std::vector<DirectoryRecord*> out;
    for (const auto& c : dir->children)
        if (c->file_ident == ident)
            out.push_back(c.get());
    return out;
}

}  // namespace

TEST(PatchPyCdlib, InstallsItsRecordTypeForEveryImageObject)
{
    Patch_PyCdlib iso;
    // Constructing the image object above is what makes `dr::make()` hand out the override type,
    // even for records created outside it.
    EXPECT_NE(dynamic_cast<Patch_DirectoryRecord*>(dr::make().get()), nullptr);
    Scratch s;
    put(s / "f", "data");
    iso.new_(4, "1.09", 3);
    iso.add_directory("/D", "/d", "d");
    iso.add_file(s / "f", "/D/F", "/d/f", "f");
    iso.write(s / "a.iso");
    iso.close();
    PyCdlib plain;  // a plain image object made afterwards gets the override type too
    plain.open(s / "a.iso");
    // Both trees are checked, as the ISO 9660 and Joliet records are separate objects.
    for (const PathArg& p : {iso_path("/D"), joliet_path("/d")})
        for (const Record& r : plain.list_children(p))
            EXPECT_NE(dynamic_cast<Patch_DirectoryRecord*>(r.dr), nullptr);
}

TEST(PatchPyCdlib, TenGibibytesWithoutSourceMakeThreeChainedFragmentsPerTree)
{
    Patch_PyCdlib iso;
    iso.new_(4, "1.09", 3);
    const uint64_t len = 10737418240ULL;
    // An empty source declares a length without any data behind it. `_add_fp` takes the Rock Ridge
    // name before the Joliet path, the reverse of `add_file`.
    const uint64_t grew = iso._add_fp(FileSource{}, len, false, "/BIG", "big", "/big", std::nullopt, std::nullopt, false);
    // The length is counted once although two trees receive records for it, and no data objects
    // are made because there is nothing to read.
    EXPECT_EQ(grew, len);
    EXPECT_TRUE(iso.inodes.empty());
    for (DirectoryRecord* root : {iso.pvd->root_dir_record.get(), iso.joliet_vd->root_dir_record.get()}) {
        auto recs = named(root, root == iso.pvd->root_dir_record.get() ? "BIG" : utils::utf8_to_utf16be("big"));
        ASSERT_EQ(recs.size(), 3u);
        EXPECT_EQ(recs[0]->data_length, FRAG);
        EXPECT_EQ(recs[1]->data_length, FRAG);
        // 10,737,418,240 less two fragments of 4,294,965,248 leaves 2,147,487,744.
        EXPECT_EQ(recs[2]->data_length, 2147487744ULL);
        EXPECT_EQ(recs[0]->data_continuation(), recs[1]);
        EXPECT_EQ(recs[1]->data_continuation(), recs[2]);
        EXPECT_TRUE(recs[0]->is_multi_extent());
        EXPECT_FALSE(recs[2]->is_multi_extent());
    }
    const auto& rrc = iso.pvd->root_dir_record->rr_children();
    ASSERT_EQ(rrc.size(), 3u);
    // Each insertion goes in front of equal Rock Ridge names, so this list runs opposite to the
    // chain. Code that finds a file here cannot take the first match as the start of its data.
    EXPECT_EQ(rrc[0]->data_length, 2147487744ULL);  // the last fragment first
    // A regular file readable by all, the mode used when none is passed.
    EXPECT_EQ(*rrc[0]->rock_ridge->posix_file_mode(), 0100444u);
}

TEST(PatchPyCdlib, FragmentBoundariesAndLevelLimit)
{
    struct Row {
        int level;
        uint64_t length;
        std::vector<uint64_t> parts;
    };
    // An empty file still gets one record, and a file of exactly one fragment gets no empty second
    // one. 0xFFFFFFFF is under 4 GiB and so allowed at level 1, but it exceeds a fragment by 2,047
    // bytes and takes two records. 4 GiB exactly leaves 2,048.
    for (const Row& row : {Row{4, 0, {0}}, Row{4, FRAG, {FRAG}}, Row{4, FRAG + 1, {FRAG, 1}},
                           Row{1, 0xFFFFFFFFULL, {FRAG, 2047}}, Row{3, 0x100000000ULL, {FRAG, 2048}}}) {
        Patch_PyCdlib iso;
        iso.new_(row.level);
        iso._add_fp(FileSource{}, row.length, false, "/F", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
        // Below level 4 the identifier carries a version suffix.
        auto recs = named(iso.pvd->root_dir_record.get(), row.level < 4 ? "F;1" : "F");
        ASSERT_EQ(recs.size(), row.parts.size()) << row.length;
        for (size_t i = 0; i < recs.size(); ++i)
            EXPECT_EQ(recs[i]->data_length, row.parts[i]);
    }
    Patch_PyCdlib iso;
    iso.new_(2);
    EXPECT_EQ(error_of<PyCdlibInvalidInput>([&] {
                  iso._add_fp(FileSource{}, 0x100000000ULL, false, "/F", std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, false);
              }),
              "File sizes for interchange level < 3 must be less than 4GiB");
    // Only dot and dotdot are there, so the length was refused before any record was linked.
    EXPECT_TRUE(iso.pvd->root_dir_record->children.size() == 2);
    EXPECT_EQ(error_of<PyCdlibInvalidInput>([&] {
                  iso._add_fp(FileSource{}, 1, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, false);
              }),
              "At least one of 'iso_path', 'joliet_path', or 'udf_path' must be provided");
    // The image was made without a Rock Ridge version, so there is no place to store a mode.
    EXPECT_EQ(error_of<PyCdlibInvalidInput>([&] {
                  iso._add_fp(FileSource{}, 1, false, "/G", std::nullopt, std::nullopt, std::nullopt, 0100644u, false);
              }),
              "Can only specify a file mode for Rock Ridge ISOs");
}

TEST(PatchPyCdlib, SparseSourceGivesDataObjectsAtFragmentOffsets)
{
    Scratch s;
    {
        std::ofstream f(s / "sparse", std::ios::binary);
    }
    // Extends the empty file without writing data, so the 10 GiB take next to no disk space on a
    // file system with sparse files.
    fs::resize_file(s / "sparse", 10737418240ULL);
    Patch_PyCdlib iso;
    iso.new_(4, "1.09", 3);
    iso.add_file(s / "sparse", "/BIG", "/big", "big");
    ASSERT_EQ(iso.inodes.size(), 3u);
    // Each data object reads the same source from its own offset, and the offset equals the sum of
    // the fragments before it.
    EXPECT_EQ(iso.inodes[0]->offset, 0u);
    EXPECT_EQ(iso.inodes[1]->offset, FRAG);
    EXPECT_EQ(iso.inodes[2]->offset, 2 * FRAG);
    EXPECT_EQ(iso.inodes[2]->data_length, 2147487744ULL);
    // ISO 9660 record i and Joliet record i share data object i.
    for (const auto& ino : iso.inodes)
        EXPECT_EQ(ino->linked_records.size(), 2u);
}

TEST(PatchPyCdlib, FileModeFromOpenFileOrDefault)
{
    Scratch s;
    put(s / "m", "mode");
    ::chmod((s / "m").c_str(), 0640);
    // The file on disk has mode 0640, but only the entry added from an open file stream takes it.
    // Adding by path or from memory gives the default 0444.
    Patch_PyCdlib iso;
    iso.new_(4, "1.09");
    iso.add_file(s / "m", "/BYPATH", std::nullopt, "bypath");
    auto fp = std::make_shared<FileStream>(s / "m", FileStream::Mode::read);
    iso.add_fp(fp, 4, "/BYFD", std::nullopt, "byfd");
    iso.add_fp(std::make_shared<MemoryStream>("mem"), 3, "/BYMEM", std::nullopt, "bymem");
    auto mode = [&](const char* p) { return *iso.get_record(iso_path(p)).dr->rock_ridge->posix_file_mode(); };
    EXPECT_EQ(mode("/BYPATH"), 0100444u);
    EXPECT_EQ(mode("/BYFD"), 0100640u);
    EXPECT_EQ(mode("/BYMEM"), 0100444u);
}

TEST(PatchPyCdlib, JolietNamesCountCharactersNotBytes)
{
    Patch_PyCdlib iso;
    iso.new_(4, std::nullopt, 3);
    std::string cjk64;
    for (int i = 0; i < 64; ++i)
        cjk64 += "中";
    // Each of these characters takes three bytes in UTF-8 and two in UTF-16, so 64 of them are 192
    // bytes going in and 128 coming out. A limit counted in input bytes would refuse the name.
    auto [name, parent] = iso._joliet_name_and_parent_from_path("/" + cjk64);
    EXPECT_EQ(name.size(), 128u);
    EXPECT_EQ(parent, iso.joliet_vd->root_dir_record.get());
    EXPECT_EQ(error_of<PyCdlibInvalidInput>([&] { iso._joliet_name_and_parent_from_path("/" + cjk64 + "中"); }),
              "Joliet names can be a maximum of 64 characters");
    iso.add_directory(std::nullopt, "/" + cjk64);
    EXPECT_TRUE(iso.get_record(joliet_path("/" + cjk64)).is_dir());
    // 64 characters outside the Basic Multilingual Plane pass the count but need 256 bytes,
    // more than a record holds: refused when added, not when written.
    std::string emoji64;
    // One such character is four bytes in UTF-16 as well, a surrogate pair, but counts as one
    // character. Hence the separate check on the record's size when the entry is added.
    for (int i = 0; i < 64; ++i)
        emoji64 += "\xF0\x9F\x98\x80";
    EXPECT_NO_THROW(iso._joliet_name_and_parent_from_path("/" + emoji64));
    EXPECT_EQ(error_of<PyCdlibInvalidInput>([&] { iso.add_directory(std::nullopt, "/" + emoji64); }),
              "The Joliet name is too long for a directory record");
}

// A file of three small fragments, chained by the records' insertion, written and read back whole.
TEST(PatchPyCdlib, FragmentChainWrittenContiguouslyAndReadWhole)
{
    Scratch s;
    // 12,188 bytes, split into 4,096, 4,096 and 3,996. The short last part shows whether reading
    // stops at the true end instead of at a block boundary.
    const std::string data = bytes(3 * 4096 - 100, 7);
    auto src = std::make_shared<MemoryStream>(data);
    Patch_PyCdlib iso;
    iso.new_(4, "1.09");
    DirectoryRecord* root = iso.pvd->root_dir_record.get();
    for (int i = 0; i < 3; ++i) {
        auto ino = std::make_shared<Inode>();
        const uint64_t len = i < 2 ? 4096 : 4096 - 100;
        // All three data objects share one source and differ in length and offset. The image does
        // not own the stream, as the third argument is false.
        ino->new_(len, src, false, uint64_t(i) * 4096);
        auto r = dr::make();
        r->file_ident = "F";
        r->data_length = len;
        r->inode = ino;
        // Parent, name and Rock Ridge data are set before the insertion, because `_add_child`
        // sorts by both names as it links the record.
        r->parent = root;
        r->rock_ridge = std::make_unique<RockRidge>();
        r->rock_ridge->nm = "f";
        r->rock_ridge->set_posix_file_mode(0100444);
        root->_add_child(r, 2048, i > 0, true);
        // The link holds a raw pointer. It stays valid after `r` goes out of scope because the
        // root's children now own the record.
        ino->add_link(Record(r.get()), true);
        iso.inodes.push_back(ino);
    }
    // Read once by each name before anything is written, so the bytes come from the source. The
    // Rock Ridge lookup has to reach the first fragment although that one stands last among its
    // equals.
    for (const PathArg& p : {iso_path("/F"), rr_path("/f")}) {
        MemoryStream m;
        iso.get_file_from_iso_fp(m, p);
        EXPECT_EQ(m.data(), data);
    }
    iso.write(s / "frag.iso");
    Patch_PyCdlib back;
    back.open(s / "frag.iso");
    // Dot, dotdot and one file: the three fragments are listed as a single entry.
    EXPECT_EQ(back.list_children(rr_path("/")).size(), 3u);
    MemoryStream m;
    back.get_file_from_iso_fp(m, rr_path("/f"));
    EXPECT_EQ(m.data(), data);
    // Has another program read the image where it is installed, so a mistake shared by the writer
    // and reader here would still show.
    if (fs::exists("/usr/bin/xorriso")) {
        run("xorriso -osirrox on -indev stdio:" + (s / "frag.iso").string() + " -extract /f " + (s / "x").string());
        EXPECT_EQ(get(s / "x"), data);
    }
}

TEST(PatchPyCdlib, SharedDataIsWrittenOncePerPlace)
{
    Scratch s;
    const std::string data = bytes(10, 3);
    put(s / "f", data);
    Patch_PyCdlib iso;
    iso.new_(4, "1.09", 3);
    iso.add_file(s / "f", "/F", "/f", "f");
    // Set before writing, since the ranges are collected while the data goes out.
    iso._track_writes = true;
    iso.write(s / "w.iso");
    // The ISO 9660 and Joliet records share one extent: one copy, one tracked range of one block.
    ASSERT_EQ(iso._write_check_list.size(), 1u);
    const uint32_t extent = *iso.inodes[0]->extent_location();
    // The end of a range is inclusive. Ten bytes still claim a whole block, so the range runs to
    // the last byte before the next extent.
    EXPECT_EQ(iso._write_check_list[0], std::make_pair(uint64_t(extent) * 2048, uint64_t(extent + 1) * 2048 - 1));
    PyCdlib back;
    back.open(s / "w.iso");
    MemoryStream a, b;
    back.get_file_from_iso_fp(a, joliet_path("/f"));
    back.get_file_from_iso_fp(b, iso_path("/F"));
    EXPECT_EQ(a.data(), data);
    EXPECT_EQ(b.data(), data);
}

// The layout places a data object once, at its first place in the list, however often it is listed.
TEST(PatchPyCdlib, DataObjectListedTwiceIsPlacedOnce)
{
    Scratch s;
    put(s / "a", bytes(10, 1));
    put(s / "b", bytes(10, 2));
    Patch_PyCdlib iso;
    iso.new_(4, "1.09", 3);
    iso.add_file(s / "a", "/A", "/a", "a");
    iso.add_file(s / "b", "/B", "/b", "b");
    // The list is now a, a, b, which puts the second file's data object at index 2.
    iso.inodes.insert(iso.inodes.begin() + 1, iso.inodes[0]);
    iso._track_writes = true;
    iso.write(s / "w.iso");
    ASSERT_EQ(iso._write_check_list.size(), 2u);
    // Each file fills one block, so the second starts one block after the first. Placing the
    // repeated object again would push it two blocks away.
    EXPECT_EQ(*iso.inodes[2]->extent_location(), *iso.inodes[0]->extent_location() + 1);
    PyCdlib back;
    back.open(s / "w.iso");
    for (const auto& [path, seed] : {std::pair{"/A", 1u}, std::pair{"/B", 2u}}) {
        MemoryStream m;
        back.get_file_from_iso_fp(m, iso_path(path));
        EXPECT_EQ(m.data(), bytes(10, seed)) << path;
    }
}

TEST(PatchPyCdlib, RecordWithoutPlaceIsAnInternalError)
{
    Patch_PyCdlib iso;
    iso.new_(4, std::nullopt, 3);
    auto src = std::make_shared<MemoryStream>("abc");
    iso.add_fp(src, 3, "/F", "/f");
    MemoryStream out;
    // Extents are assigned by the layout, which has not run because nothing was written. The
    // internal call is made directly to reach the data object in that state.
    EXPECT_EQ(error_of<PyCdlibInternalError>([&] { iso._output_file_data(out, 65536, *iso.inodes[0]); }),
              "Invalid extent location");
}

TEST(PatchPyCdlib, ReadOutRefusals)
{
    Scratch s;
    put(s / "f", "x");
    Patch_PyCdlib iso;
    iso.new_(4, "1.09");
    iso.add_directory("/D", std::nullopt, "d");
    // Gives the entry a length of 5 but no data object, the case the second refusal below needs.
    iso._add_fp(FileSource{}, 5, false, "/NODATA", "nodata", std::nullopt, std::nullopt, std::nullopt, false);
    MemoryStream m;
    EXPECT_EQ(error_of<PyCdlibInvalidInput>([&] { iso.get_file_from_iso_fp(m, iso_path("/D")); }),
              "Cannot write out a directory");
    EXPECT_EQ(error_of<PyCdlibInvalidInput>([&] { iso.get_file_from_iso_fp(m, iso_path("/NODATA")); }),
              "Cannot write out a file without data");
    EXPECT_EQ(error_of<PyCdlibInvalidInput>([&] { iso.get_file_from_iso_fp(m, joliet_path("/d")); }),
              "Cannot fetch a joliet_path from a non-Joliet ISO");
    EXPECT_EQ(error_of<PyCdlibInvalidInput>([&] { iso.get_file_from_iso_fp(m, udf_path("/d")); }),
              "Cannot fetch a udf_path from a non-UDF ISO");
    // The public call needs a path of some kind, so the internal one is used to pass none at all.
    EXPECT_EQ(error_of<PyCdlibInternalError>([&] {
                  iso._get_file_from_iso_fp(m, 65536, std::nullopt, std::nullopt, std::nullopt);
              }),
              "Invalid path passed to get_file_from_iso_fp");
}

TEST(PatchPyCdlib, BootCatalogReadsAsTheCatalog)
{
    if (!fs::exists("/usr/bin/xorriso"))
        GTEST_SKIP();
    Scratch s;
    fs::create_directories(s / "src");
    put(s / "src/boot.img", bytes(2048, 1));
    run("xorriso -as mkisofs -R -b boot.img -no-emul-boot -o " + (s / "b.iso").string() + " " + (s / "src").string());
    Patch_PyCdlib iso;
    iso.open(s / "b.iso");
    ASSERT_TRUE(iso.eltorito_boot_catalog);
    MemoryStream m;
    iso.get_file_from_iso_fp(m, rr_path("/boot.catalog"));
    // The catalog is read by its path and compared with the raw block at the extent the parsed
    // catalog reports.
    EXPECT_EQ(m.data(), get(s / "b.iso").substr(size_t(iso.eltorito_boot_catalog->extent) * 2048, 2048));
}

TEST(PatchPyCdlib, UdfEntriesReadFromNewAndOpenedImages)
{
    Scratch s;
    const std::string data = bytes(5000, 2);
    put(s / "f", data);
    Patch_PyCdlib iso;
    try {
        // A build without UDF refuses the version here, and the test is then skipped instead of
        // failed.
        iso.new_(4, "1.09", 3, "2.60");
    } catch (const PyCdlibInvalidInput&) {
        GTEST_SKIP() << "built without UDF";
    }
    iso.add_directory("/D", "/d", "d", "/d");
    iso.add_file(s / "f", "/D/F", "/d/f", "f", "/d/f");
    // First read comes from the source file, as nothing has been written yet. The second, after
    // reopening, goes through the UDF structures of the saved image.
    MemoryStream a;
    iso.get_file_from_iso_fp(a, udf_path("/d/f"));
    EXPECT_EQ(a.data(), data);
    EXPECT_EQ(error_of<PyCdlibInvalidInput>([&] { iso.get_file_from_iso_fp(a, udf_path("/d")); }),
              "Can only write out a file");
    iso.write(s / "u.iso");
    Patch_PyCdlib back;
    back.open(s / "u.iso");
    ASSERT_TRUE(back.has_udf());
    MemoryStream b;
    back.get_file_from_iso_fp(b, udf_path("/d/f"));
    EXPECT_EQ(b.data(), data);
}

namespace {
// A seekable output that keeps nothing: for layouts of large images.
class NullStream : public Stream {
public:
    size_t read(void*, size_t) override { return 0; }
    void write(const void*, size_t len) override
    {
        pos_ += len;
        // Keeps the furthest position written, so seeking back to fill in a header does not shrink
        // the reported size.
        end_ = std::max(end_, pos_);
    }
    void seek(uint64_t o) override { pos_ = o; }
    uint64_t tell() const override { return pos_; }
    uint64_t size() const override { return end_; }
    uint64_t pos_ = 0, end_ = 0;
};

// A source of zeros of a given length, cheaper than a sparse file.
class ZeroStream : public Stream {
public:
    explicit ZeroStream(uint64_t n) : n_(n) {}
    size_t read(void* dst, size_t len) override
    {
        // A position at or past the end gives 0 instead of wrapping around in the unsigned
        // subtraction. With a length of 10 and a position of 8, a request for 4 returns 2.
        const size_t k = size_t(std::min<uint64_t>(len, pos_ < n_ ? n_ - pos_ : 0));
        std::memset(dst, 0, k);
        pos_ += k;
        return k;
    }
    void write(const void*, size_t) override {}
    void seek(uint64_t o) override { pos_ = o; }
    uint64_t tell() const override { return pos_; }
    uint64_t size() const override { return n_; }
    uint64_t n_, pos_ = 0;
};
}  // namespace

TEST(PatchPyCdlib, FragmentsOfAUdfOnlyFileLieBackToBack)
{
    const uint64_t len = FRAG + 4096;
    Patch_PyCdlib iso;
    try {
        iso.new_(4, "1.09", 3, "2.60");
    } catch (const PyCdlibInvalidInput&) {
        GTEST_SKIP() << "built without UDF";
    }
    iso.add_fp(std::make_shared<ZeroStream>(len), len, std::nullopt, std::nullopt, std::nullopt, "/big");
    ASSERT_EQ(iso.inodes.size(), 2u);
    // The UDF entry is tied to the first data object alone. The second has no record of its own,
    // so the layout must place it from the list and directly behind the first.
    EXPECT_TRUE(iso.inodes[1]->linked_records.empty());
    NullStream out;
    iso.write_fp(out);
    ASSERT_TRUE(iso.inodes[0]->extent_location() && iso.inodes[1]->extent_location());
    // A fragment is 2,097,151 blocks. One entry describes the whole length, so a gap between the
    // two would put foreign bytes into the file.
    EXPECT_EQ(*iso.inodes[1]->extent_location(), *iso.inodes[0]->extent_location() + FRAG / 2048);
    EXPECT_GE(out.size(), uint64_t(*iso.inodes[1]->extent_location()) * 2048 + 4096);
    auto [ident, entry] = iso._find_udf_record("/big");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->info_len, len);
    EXPECT_EQ(entry->inode, iso.inodes[0]);
}

// A file that declares 16 TiB (a zisofs2 size, unrecorded UDF extents) becomes 4,097 fragments per
// tree; each is linked behind the last in a few steps, not by a walk along the chain.
TEST(PatchPyCdlib, HugeFileLinksEachFragmentInFewSteps)
{
    Patch_PyCdlib iso;
    iso.new_(4, "1.09", 3);
    const uint64_t len = 1ULL << 44;
    const uint64_t before = lookup_steps;
    iso.add_fp(std::make_shared<ZeroStream>(len), len, "/HUGE", "/huge", "huge");
    // 2^44 divided by the fragment size gives 4,096 whole fragments and a rest of 4,096 * 2,048
    // bytes, 8 MiB, hence the one added.
    const uint64_t fragments = len / FRAG + 1;
    // Eight steps per fragment cover the ISO 9660, Joliet and Rock Ridge lists together, about
    // 32,800 in all. A walk along the chain would take over eight million for one tree.
    EXPECT_LE(lookup_steps - before, 8 * fragments);
    for (DirectoryRecord* root : {iso.pvd->root_dir_record.get(), iso.joliet_vd->root_dir_record.get()}) {
        auto recs = named(root, root == iso.pvd->root_dir_record.get() ? "HUGE" : utils::utf8_to_utf16be("huge"));
        ASSERT_EQ(recs.size(), fragments);
        for (size_t i = 0; i + 1 < recs.size(); ++i)
            ASSERT_EQ(recs[i]->data_continuation(), recs[i + 1]) << i;
        EXPECT_EQ(recs.back()->data_continuation(), nullptr);
        EXPECT_EQ(recs.back()->data_length, len - (fragments - 1) * FRAG);
    }
    // A lookup by Rock Ridge name reports the sum of the chain, not the length of one fragment.
    EXPECT_EQ(iso.get_record(rr_path("/huge")).get_data_length(), len);
}
