// Images our UDF writer makes, read back by three readers nobody here wrote (7z, udfinfo, libudfread)
// and by our own reader: same names, same bytes, right counts.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <set>

#include <udfread/udfread.h>

#include "udf_test_support.h"

using namespace udftest;
using Files = std::map<std::string, std::string>; // path -> bytes
using Dirs = std::set<std::string>;

namespace {

// libudfread, loaded at run time so the test needs no link flags of its own.
struct UdfRead {
    void* lib = dlopen("libudfread.so.0", RTLD_NOW);
    decltype(&udfread_init) init = sym<decltype(&udfread_init)>("udfread_init");
    decltype(&udfread_open) open = sym<decltype(&udfread_open)>("udfread_open");
    decltype(&udfread_close) close = sym<decltype(&udfread_close)>("udfread_close");
    decltype(&udfread_get_volume_id) volume_id = sym<decltype(&udfread_get_volume_id)>("udfread_get_volume_id");
    decltype(&udfread_opendir) opendir = sym<decltype(&udfread_opendir)>("udfread_opendir");
    decltype(&udfread_readdir) readdir = sym<decltype(&udfread_readdir)>("udfread_readdir");
    decltype(&udfread_closedir) closedir = sym<decltype(&udfread_closedir)>("udfread_closedir");
    decltype(&udfread_file_open) file_open = sym<decltype(&udfread_file_open)>("udfread_file_open");
    decltype(&udfread_file_size) file_size = sym<decltype(&udfread_file_size)>("udfread_file_size");
    decltype(&udfread_file_read) file_read = sym<decltype(&udfread_file_read)>("udfread_file_read");
    decltype(&udfread_file_seek) file_seek = sym<decltype(&udfread_file_seek)>("udfread_file_seek");
    decltype(&udfread_file_close) file_close = sym<decltype(&udfread_file_close)>("udfread_file_close");

    template <class F>
    F sym(const char* name) const
    {
        return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
    }
    bool ok() const { return lib && init && file_seek && file_close; }
    ~UdfRead()
    {
        if (lib)
            dlclose(lib);
    }
};

struct Fixture {
    TempDir tmp;
    Tree tree;
    Files files;
    Dirs dirs;
    fs::path img;
    Written w;

    UdfWriter::Node* dir(UdfWriter::Node* parent, const std::string& parent_path, const std::string& name)
    {
        dirs.insert(parent_path + name);
        return tree.dir(parent, name);
    }
    void file(UdfWriter::Node* parent, const std::string& parent_path, const std::string& name, const std::string& b)
    {
        files[parent_path + name] = b;
        tree.file(parent, name, b);
    }

    Fixture()
    {
        std::mt19937 rng(7);
        auto random_bytes = [&](size_t n) {
            std::string s(n, '\0');
            for (auto& c : s)
                c = static_cast<char>(rng());
            return s;
        };
        auto* docs = dir(tree.root, "", "docs");
        file(docs, "docs/", "readme.txt", "hello udf\n");
        dir(docs, "docs/", "empty");
        auto* a = dir(dir(docs, "docs/", "deep"), "docs/deep/", "a");
        auto* c = dir(dir(a, "docs/deep/a/", "b"), "docs/deep/a/b/", "c");
        file(c, "docs/deep/a/b/c/", "leaf.txt", "leaf");
        file(tree.root, "", "caf\xC3\xA9.txt", "latin one");
        file(tree.root, "", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "nihongo");
        auto* u = dir(tree.root, "",
                      "\xC3\x9Cn\xC3\xAF"
                      "c\xC3\xB6"
                      "d\xC3\xA9 dir");
        file(u,
             "\xC3\x9Cn\xC3\xAF"
             "c\xC3\xB6"
             "d\xC3\xA9 dir/",
             "\xD0\x96.bin", random_bytes(100));
        // Enough long names that identifiers cross block boundaries.
        auto* many = dir(tree.root, "", "many");
        for (int i = 0; i < 150; ++i)
            file(many, "many/", "file_with_a_rather_long_name_" + std::to_string(i) + ".dat", "n" + std::to_string(i));
        file(tree.root, "", "multi.bin", random_bytes(3 * 2048 + 100));
        file(tree.root, "", "zero", "");
        img = tmp.path / "o.udf";
        w = write_image(tree, img);
    }
};

void walk(const fs::path& base, Files& files, Dirs& dirs)
{
    for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), base).string();
        if (it->is_directory())
            dirs.insert(rel);
        else
            files[rel] = read_file(it->path());
    }
}

void walk_udfread(const UdfRead& lib, udfread* u, const std::string& path, Files& files, Dirs& dirs)
{
    UDFDIR* d = lib.opendir(u, path.empty() ? "/" : ("/" + path).c_str());
    ASSERT_NE(d, nullptr) << path;
    udfread_dirent ent;
    std::vector<std::pair<std::string, unsigned>> items;
    while (lib.readdir(d, &ent))
        items.emplace_back(ent.d_name, ent.d_type);
    lib.closedir(d);
    for (const auto& [name, type] : items) {
        if (name == "." || name == "..")
            continue;
        const std::string p = path.empty() ? name : path + "/" + name;
        if (type == UDF_DT_DIR) {
            dirs.insert(p);
            walk_udfread(lib, u, p, files, dirs);
        } else {
            UDFFILE* f = lib.file_open(u, ("/" + p).c_str());
            ASSERT_NE(f, nullptr) << p;
            std::string bytes(static_cast<size_t>(lib.file_size(f)), '\0');
            if (!bytes.empty()) {
                EXPECT_EQ(lib.file_read(f, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << p;
            }
            lib.file_close(f);
            files[p] = bytes;
        }
    }
}

void walk_ours(const isolib::UDFFileEntry& e, const std::string& path, const isolib::udf::ByteSource& src, Files& files,
               Dirs& dirs)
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

} // namespace

TEST(UdfOracles, SevenZipExtractsSameNamesAndBytes)
{
    if (!have_tool("7z"))
        GTEST_SKIP() << "7z missing";
    Fixture fx;
    int rc = 0;
    const std::string listing = run("7z l " + quote(fx.img), &rc);
    ASSERT_EQ(rc, 0) << listing;
    EXPECT_NE(listing.find("Type = Udf"), std::string::npos) << listing;
    const fs::path out = fx.tmp.path / "x";
    const std::string log = run("7z x -tudf -y -o" + quote(out) + " " + quote(fx.img), &rc);
    ASSERT_EQ(rc, 0) << log;
    Files files;
    Dirs dirs;
    walk(out, files, dirs);
    EXPECT_EQ(dirs, fx.dirs);
    EXPECT_TRUE(same_files(files, fx.files));
}

TEST(UdfOracles, UdfinfoSeesRevision260ClosedIntegrityAndCounts)
{
    if (!have_tool("udfinfo"))
        GTEST_SKIP() << "udfinfo missing";
    Fixture fx;
    int rc = 0;
    const std::string info = run("udfinfo " + quote(fx.img) + " 2>&1", &rc);
    ASSERT_EQ(rc, 0) << info;
    auto has = [&](const std::string& line) { return info.find("\n" + line + "\n") != std::string::npos; };
    EXPECT_TRUE(has("udfwriterev=2.60")) << info;
    EXPECT_TRUE(has("udfrev=2.50")) << info; // the minimum read revision: 2.60 media read as 2.50
    EXPECT_TRUE(has("integrity=closed")) << info;
    EXPECT_TRUE(has("numfiles=" + std::to_string(fx.files.size()))) << info;
    EXPECT_TRUE(has("numdirs=" + std::to_string(fx.dirs.size() + 1))) << info; // the root counts
    EXPECT_TRUE(has("label=TESTVOL")) << info;
    EXPECT_TRUE(has("accesstype=readonly")) << info;
}

TEST(UdfOracles, LibudfreadListsAndReadsSameNamesAndBytes)
{
    UdfRead lib;
    if (!lib.ok())
        GTEST_SKIP() << "libudfread missing";
    Fixture fx;
    udfread* u = lib.init();
    ASSERT_NE(u, nullptr);
    ASSERT_GE(lib.open(u, fx.img.c_str()), 0);
    EXPECT_STREQ(lib.volume_id(u), "TESTVOL");
    Files files;
    Dirs dirs;
    walk_udfread(lib, u, "", files, dirs);
    lib.close(u);
    EXPECT_EQ(dirs, fx.dirs);
    EXPECT_TRUE(same_files(files, fx.files));
}

TEST(UdfOracles, OurReaderReadsOurImageBack)
{
    Fixture fx;
    FileSource src(fx.img);
    ASSERT_TRUE(isolib::udf::has_udf(src));
    auto vol = isolib::udf::UdfVolume::read(src);
    EXPECT_EQ(vol->revision(), 0x0260);
    EXPECT_FALSE(vol->used_metadata_mirror());
    Files files;
    Dirs dirs;
    walk_ours(*vol->root(), "", src, files, dirs);
    EXPECT_EQ(dirs, fx.dirs);
    EXPECT_TRUE(same_files(files, fx.files));
    auto* cafe = vol->find("/caf\xC3\xA9.txt");
    ASSERT_NE(cafe, nullptr);
    EXPECT_EQ(cafe->file_ident->encoding, "latin-1");
    auto* jp = vol->find("/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt");
    ASSERT_NE(jp, nullptr);
    EXPECT_EQ(jp->file_ident->encoding, "utf-16_be");
    EXPECT_EQ(jp->mtime, 1700000000);
    EXPECT_EQ(vol->find("/"), vol->root());
    EXPECT_EQ(vol->find("/docs/deep/a/b/c/leaf.txt")->parent->file_identifier(), "c");
    EXPECT_EQ(vol->find("/docs/nope"), nullptr);
}

// A file over 4 GiB is one UDF entry of its full length (sparse image: only the metadata and two marks
// are written).
TEST(UdfOracles, FileOver4GiBIsOneEntryOfFullLengthInEveryReader)
{
    TempDir tmp;
    Tree t;
    const uint64_t size = 5ull * 1024 * 1024 * 1024 + 4097;
    auto* big = t.sparse_file(t.root, "big.bin", size);
    t.file(t.root, "after.txt", "after");
    const fs::path img = tmp.path / "big.udf";
    write_image(t, img);
    const uint64_t start = uint64_t{big->data_lba} * S;
    {
        std::fstream io(img, std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(static_cast<std::streamoff>(start));
        io.write("HEADMARK", 8);
        io.seekp(static_cast<std::streamoff>(start + size - 8));
        io.write("TAILMARK", 8);
    }
    FileSource src(img);
    auto vol = isolib::udf::UdfVolume::read(src);
    auto* f = vol->find("/big.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->get_data_length(), size);
    uint64_t sum = 0;
    for (const auto& x : f->extents)
        sum += x.length;
    EXPECT_EQ(sum, size);
    ASSERT_EQ(f->extents.size(), 1u); // back-to-back descriptors read as one run
    EXPECT_EQ(f->extents[0].offset, start);
    EXPECT_EQ(entry_bytes(src, *vol->find("/after.txt")), "after");

    UdfRead lib;
    if (lib.ok()) {
        udfread* u = lib.init();
        ASSERT_GE(lib.open(u, img.c_str()), 0);
        UDFFILE* uf = lib.file_open(u, "/big.bin");
        ASSERT_NE(uf, nullptr);
        EXPECT_EQ(static_cast<uint64_t>(lib.file_size(uf)), size);
        char mark[9] = {};
        ASSERT_EQ(lib.file_read(uf, mark, 8), 8);
        EXPECT_STREQ(mark, "HEADMARK");
        ASSERT_GE(lib.file_seek(uf, static_cast<int64_t>(size - 8), SEEK_SET), 0);
        ASSERT_EQ(lib.file_read(uf, mark, 8), 8);
        EXPECT_STREQ(mark, "TAILMARK");
        lib.file_close(uf);
        lib.close(u);
    }

    if (have_tool("7z")) {
        const std::string listing = run("7z l -slt " + quote(img));
        EXPECT_NE(listing.find("Path = big.bin\nFolder = -\nSize = " + std::to_string(size)), std::string::npos)
            << listing;
    }
}

// In a bridge image the recognition sequence follows the ISO 9660 descriptors (udfinfo counts them
// all as one sequence); every reader must
// still find it.
TEST(UdfOracles, RecognitionSequenceAfterIsoDescriptorsIsFound)
{
    TempDir tmp;
    Tree t;
    t.file(t.root, "a.txt", "bridge");
    const fs::path img = tmp.path / "bridge.udf";
    auto w = write_image(t, img, {}, 19);
    EXPECT_EQ(w.writer->owned_ranges()[0].first, 19u);
    FileSource src(img);
    ASSERT_TRUE(isolib::udf::has_udf(src));
    EXPECT_EQ(entry_bytes(src, *isolib::udf::UdfVolume::read(src)->find("/a.txt")), "bridge");
    if (have_tool("udfinfo")) {
        const std::string info = run("udfinfo " + quote(img) + " 2>&1");
        EXPECT_NE(info.find("start=16, blocks=6, type=VRS"), std::string::npos) << info;
        EXPECT_NE(info.find("numfiles=1\n"), std::string::npos) << info;
    }
    if (have_tool("7z")) {
        EXPECT_EQ(run("7z e -so -tudf " + quote(img) + " a.txt 2>/dev/null"), "bridge");
    }
}

// More descriptors than one entry holds (a 300 GiB file) continue in allocation extent descriptors;
// 7z and libudfread follow them to the file's last byte. The image is sparse.
TEST(UdfOracles, FileBeyondOneEntryContinuesInAllocationExtents)
{
    TempDir tmp;
    Tree t;
    const uint64_t size = 300 * isolib::udf::max_extent_length + 5;
    auto* big = t.sparse_file(t.root, "huge.bin", size);
    t.file(t.root, "b.txt", "bee");
    const fs::path img = tmp.path / "huge.udf";
    try {
        write_image(t, img);
    } catch (const fs::filesystem_error& e) {
        GTEST_SKIP() << "no sparse file of 300 GiB here: " << e.what();
    }
    {
        std::fstream io(img, std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(static_cast<std::streamoff>(uint64_t{big->data_lba} * S + size - 4));
        io.write("TAIL", 4);
    }
    FileSource src(img);
    auto vol = isolib::udf::UdfVolume::read(src);
    auto* f = vol->find("/huge.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->info_len, size);
    ASSERT_EQ(f->extents.size(), 1u);
    EXPECT_EQ(f->extents[0].length, size);
    UdfRead lib;
    if (lib.ok()) {
        udfread* u = lib.init();
        ASSERT_GE(lib.open(u, img.c_str()), 0);
        UDFFILE* uf = lib.file_open(u, "/huge.bin");
        ASSERT_NE(uf, nullptr);
        EXPECT_EQ(static_cast<uint64_t>(lib.file_size(uf)), size);
        char mark[5] = {};
        ASSERT_GE(lib.file_seek(uf, static_cast<int64_t>(size - 4), SEEK_SET), 0);
        ASSERT_EQ(lib.file_read(uf, mark, 4), 4);
        EXPECT_STREQ(mark, "TAIL");
        lib.file_close(uf);
        lib.close(u);
    }
    if (have_tool("7z")) {
        const std::string listing = run("7z l -slt " + quote(img));
        EXPECT_NE(listing.find("Path = huge.bin\nFolder = -\nSize = " + std::to_string(size)), std::string::npos)
            << listing;
    }
}
