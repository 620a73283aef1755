// The one test with a file over 4 GiB: an image of xorriso with a multi-extent file is read whole,
// and our own writer stores such a file as back-to-back fragments that other readers join.
// It writes two images of about 4.5 GiB (deleted afterwards), so it carries the label "large".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <isolib/PyCdlib.h>

#include <map>

#include "TestSupport.h"

using namespace isolib;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t frag = 0xFFFFF800ULL;
constexpr uint64_t big_size = frag + 600ULL * 1024 * 1024;  // two extents, the first one full

const std::map<uint64_t, char> marks{
    {0, 'a'}, {frag - 1, 'b'}, {frag, 'c'}, {frag + 1, 'd'}, {big_size - 1, 'e'}};

// Counts what it is given and checks the marked bytes, holding nothing.
class CheckSink : public Stream {
public:
    size_t read(void*, size_t) override { return 0; }
    void write(const void* src, size_t len) override
    {
        const auto* p = static_cast<const char*>(src);
        for (auto it = marks.lower_bound(pos_); it != marks.end() && it->first < pos_ + len; ++it)
            seen_[it->first] = p[it->first - pos_];
        pos_ += len;
    }
    void seek(uint64_t o) override { pos_ = o; }
    uint64_t tell() const override { return pos_; }
    uint64_t size() const override { return pos_; }
    std::map<uint64_t, char> seen_;
    uint64_t pos_ = 0;
};

void make_sparse(const fs::path& p)
{
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(big_size)), 0);
    for (const auto& [off, c] : marks)
        ASSERT_EQ(::pwrite(fd, &c, 1, off_t(off)), 1);
    ::close(fd);
}

void expect_whole(PyCdlib& iso, const PathArg& p)
{
    CheckSink sink;
    iso.get_file_from_iso_fp(sink, p);
    EXPECT_EQ(sink.pos_, big_size) << p.path;
    EXPECT_EQ(sink.seen_, marks) << p.path;
}

}  // namespace

TEST(LargeMultiExtent, FileOverFourGibibytesReadAndWrittenAsFragments)
{
    if (!tst::have_tool("xorriso"))
        GTEST_SKIP();
    tst::TempDir d;
    fs::create_directories(d / "src");
    make_sparse(d / "src/big.bin");
    tst::write_file(d / "src/small.txt", "small");

    // xorriso's multi-extent file: chained records, listed once, read whole in every name space.
    {
        auto r = tst::run("xorriso -as mkisofs -iso-level 3 -R -J -o " + tst::q(d / "x.iso") + " " + tst::q(d / "src"));
        ASSERT_EQ(r.status, 0) << r.out;
        PyCdlib iso;
        iso.open(d / "x.iso");
        size_t listed = 0;
        for (const Record& rec : iso.list_children(rr_path("/"))) {
            if (rec.rock_ridge() && rec.rock_ridge()->name() == "big.bin") {
                ++listed;
                EXPECT_EQ(rec.get_data_length(), big_size);
                EXPECT_NE(rec.dr->data_continuation(), nullptr);
            }
        }
        EXPECT_EQ(listed, 1u);
        expect_whole(iso, rr_path("/big.bin"));
        expect_whole(iso, joliet_path("/big.bin"));
        expect_whole(iso, iso_path("/BIG.BIN;1"));
    }
    fs::remove(d / "x.iso");

    // Our writer: fragments of at most 0xFFFFF800 bytes, back to back.
    {
        PyCdlib iso;
        iso.new_(4, "1.09", 3);
        iso.add_file(d / "src/big.bin", "/BIG.BIN", "/big.bin", "big.bin");
        iso.add_file(d / "src/small.txt", "/SMALL.TXT", "/small.txt", "small.txt");
        iso.write(d / "y.iso");
    }
    {
        PyCdlib iso;
        iso.open(d / "y.iso");
        auto recs = iso.list_children(iso_path("/"));
        ASSERT_EQ(recs.size(), 4u);
        DirectoryRecord* first = recs[2].dr;
        ASSERT_NE(first->data_continuation(), nullptr);
        EXPECT_EQ(first->data_length, frag);
        EXPECT_EQ(first->data_continuation()->data_length, big_size - frag);
        EXPECT_EQ(*first->data_continuation()->extent_location(), *first->extent_location() + frag / 2048);
        expect_whole(iso, rr_path("/big.bin"));
        expect_whole(iso, joliet_path("/big.bin"));
    }
    auto ls = tst::run("xorriso -indev stdio:" + tst::q(d / "y.iso") + " -find / -exec lsdl --");
    EXPECT_NE(ls.out.find(std::to_string(big_size) + " "), std::string::npos) << ls.out;
    if (tst::have_tool("7z")) {
        auto z = tst::run("7z l -tiso " + tst::q(d / "y.iso"));
        EXPECT_NE(z.out.find(std::to_string(big_size)), std::string::npos) << z.out;
    }
    // (isovfy is no judge here: it reads a data length of 0xFFFFF800 as a negative number.)
    fs::remove(d / "y.iso");
}
