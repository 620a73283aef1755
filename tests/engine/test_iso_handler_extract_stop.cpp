/*
 * Checks that an extraction ends with PyCdlibStopped once an atomic flag is raised, whether before
 * the call or in the middle of a copy, and what is left on disk then. Images are built once for
 * each name space and shared by the tests, while every test opens its own handler on one. The flag
 * is raised from inside a write, either by a stream that counts calls or by the pwrite defined
 * here, which counts bytes. That pwrite works through the static members of a guard object, so
 * only one guard may be alive at a time.
 */
#include <gtest/gtest.h>

#include <isolib/Errors.h>
#include <isolib/PyCdlib.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string_view>

#include <sys/syscall.h>
#include <unistd.h>

#include "ISOHandler.h"
#include "StopCheckingStream.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

constexpr std::uintmax_t big_size = 64u * 1024 * 1024;

// The label also serves as key of the image map, part of file names and suffix of the test name,
// so it must be unique and hold only letters, digits and underscores.
struct Variant {
    const char* label;
    std::vector<ISOType> formats;
};

// gtest finds this function by the argument's type; without it a failed test would show the struct
// as raw bytes.
void PrintTo(const Variant& v, std::ostream* os)
{
    *os << v.label;
}

// One image per name space, made once: A.TXT, BIG.BIN (64 MiB), ZDIR/IN.TXT, ZZ.TXT.
class ExtractStopTest : public ::testing::TestWithParam<Variant> {
public:
    static void SetUpTestSuite() { images_dir = std::make_unique<TempDir>(); }
    // The paths are dropped along with the folder, so a repeated run of the suite in the same
    // process builds the images again instead of finding paths to deleted files.
    static void TearDownTestSuite()
    {
        images.clear();
        images_dir.reset();
    }

protected:
    void SetUp() override
    {
        const Variant& v = GetParam();
        auto found = images.find(v.label);
        if (found == images.end())
            found = images.emplace(v.label, build(v)).first;
        h.open_iso(found->second.string());
        h.set_iso_formats(v.formats);
    }

    static fs::path build(const Variant& v)
    {
        const fs::path src = *images_dir / (std::string("src_") + v.label);
        // The names sort so that one small file comes before the big one and a folder and a file
        // come after it; a stop during the big copy then shows both what is kept and what is not
        // begun.
        write_file(src / "A.TXT", "first");
        write_file(src / "BIG.BIN", "");
        fs::resize_file(src / "BIG.BIN", big_size);
        write_file(src / "ZDIR" / "IN.TXT", "inner");
        write_file(src / "ZZ.TXT", "last");
        const auto has = [&](ISOType t) { return std::count(v.formats.begin(), v.formats.end(), t) > 0; };
        ISOHandler b;
        b.iso->new_(4, has(ISOType::ROCK_RIDGE) ? isolib::OptStr("1.09") : std::nullopt,
                    has(ISOType::JOLIET) ? std::optional<int>(3) : std::nullopt,
                    has(ISOType::UDF) ? isolib::OptStr("2.60") : std::nullopt);
        b.set_iso_formats(v.formats);
        b.add_file((src / "A.TXT").string(), "/A.TXT");
        b.add_file((src / "BIG.BIN").string(), "/BIG.BIN");
        b.add_directory((src / "ZDIR").string(), "/ZDIR");
        b.add_file((src / "ZDIR" / "IN.TXT").string(), "/ZDIR/IN.TXT");
        b.add_file((src / "ZZ.TXT").string(), "/ZZ.TXT");
        const fs::path out = *images_dir / (std::string(v.label) + ".iso");
        b.iso->write(out);
        b.iso->close();
        return out;
    }

    static inline std::unique_ptr<TempDir> images_dir;
    static inline std::map<std::string, fs::path> images;
    TempDir tmp;
    ISOHandler h;
};

// Sets `flag` once `threshold` bytes have reached files named BIG.BIN or part files. The engine writes every
// extracted file through pwrite, which this test program provides itself (over the system call),
// so that the flag is set between two writes of the copy, never too late.
class WriteTrip {
public:
    // The flag pointer is stored last because pwrite acts as soon as it is set, and needs the
    // count and the threshold in place by then.
    WriteTrip(std::uintmax_t threshold, std::atomic<bool>& flag)
    {
        written = 0;
        trip_threshold = threshold;
        trip_flag = &flag;
    }
    ~WriteTrip() { trip_flag = nullptr; }
    WriteTrip(const WriteTrip&) = delete;
    WriteTrip& operator=(const WriteTrip&) = delete;

    static inline std::atomic<std::uintmax_t> written{0};
    static inline std::uintmax_t trip_threshold = 0;
    static inline std::atomic<std::atomic<bool>*> trip_flag{nullptr};
};

bool writes_big_file(int fd)
{
    char link[4096];
    // readlink does not terminate the text, so its return value gives the length; on failure it is
    // -1 and the empty view matches neither name.
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    const std::string_view path(link, n > 0 ? static_cast<std::size_t>(n) : 0);
    return path.ends_with("/BIG.BIN") || path.ends_with(".part");
}

// Counts writes and sets the flag after the first `trip_after` of them.
class TrippingStream : public isolib::Stream {
public:
    TrippingStream(std::atomic<bool>& flag, int trip_after) : flag_(flag), trip_after_(trip_after) {}
    size_t read(void*, size_t) override { return 0; }
    void write(const void*, size_t len) override
    {
        written += len;
        if (++writes == trip_after_)
            flag_ = true;
    }
    void seek(uint64_t) override {}
    uint64_t tell() const override { return written; }
    uint64_t size() const override { return written; }
    int writes = 0;
    uint64_t written = 0;

private:
    std::atomic<bool>& flag_;
    int trip_after_;
};

} // namespace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset)
{
    // The system call is used directly, since calling pwrite would lead back here. A write may be
    // short, so the bytes counted are those done.
    const ssize_t done = ::syscall(SYS_pwrite64, fd, buf, n, offset);
    std::atomic<bool>* flag = WriteTrip::trip_flag.load();
    // The order of the tests matters: after a failed write nothing else is called and errno stays
    // as it was, and bytes are added only for a matching file while a guard is alive.
    if (flag && done > 0 && writes_big_file(fd) &&
        (WriteTrip::written += static_cast<std::uintmax_t>(done)) >= WriteTrip::trip_threshold)
        *flag = true;
    return done;
}

TEST_P(ExtractStopTest, FlagSetBeforeTheCallExtractsNothing)
{
    std::atomic<bool> stop{true};
    const fs::path whole = tmp / "whole";
    EXPECT_THROW(h.extract_files("/", whole.string(), {}, &stop), isolib::PyCdlibStopped);
    EXPECT_FALSE(fs::exists(whole));

    const fs::path folder = tmp / "folder";
    EXPECT_THROW(h.extract_files(std::vector<std::string>{"/ZDIR"}, folder.string(), {}, &stop),
                 isolib::PyCdlibStopped);
    EXPECT_FALSE(fs::exists(folder));

    // An existing target is not even opened.
    const fs::path one = tmp / "one.txt";
    write_file(one, "previous");
    EXPECT_THROW(h.extract_files(std::string("/A.TXT"), one.string(), {}, &stop), isolib::PyCdlibStopped);
    EXPECT_THROW(h.extract_file("/A.TXT", one.string(), &stop), isolib::PyCdlibStopped);
    EXPECT_EQ(read_file(one), "previous");

    // An unset flag and no flag extract as before.
    stop = false;
    h.extract_files("/", whole.string(), {}, &stop);
    EXPECT_EQ(fs::file_size(whole / "BIG.BIN"), big_size);
    EXPECT_EQ(read_file(whole / "ZDIR" / "IN.TXT"), "inner");
    h.extract_file("/ZZ.TXT", one.string());
    EXPECT_EQ(read_file(one), "last");
}

TEST_P(ExtractStopTest, CopyEndsAtTheFirstBlockAfterTheFlag)
{
    std::atomic<bool> stop{false};
    // The second write raises the flag, and the third must be refused before it reaches the sink:
    // two writes are counted.
    TrippingStream sink(stop, 2);
    StopCheckingStream checked(sink, &stop);
    const isolib::PathArg path = h.has_udf      ? isolib::udf_path("/BIG.BIN")
                                 : h.has_joliet ? isolib::joliet_path("/BIG.BIN")
                                                : isolib::iso_path("/BIG.BIN");
    EXPECT_THROW(h.iso->get_file_from_iso_fp(checked, path), isolib::PyCdlibStopped);
    EXPECT_EQ(sink.writes, 2);
    EXPECT_LT(sink.written, big_size);
}

TEST_P(ExtractStopTest, FlagSetDuringALargeCopyRemovesThePartialFileAndWritesNoLaterEntry)
{
    std::atomic<bool> stop{false};
    const fs::path out = tmp / "out";
    {
        // The threshold of 1 MiB is a sixty-fourth of the file, so a count between the two shows
        // that the stop came in mid-copy.
        const WriteTrip trip(1024 * 1024, stop);
        EXPECT_THROW(h.extract_files("/", out.string(), {}, &stop), isolib::PyCdlibStopped);
        EXPECT_GE(WriteTrip::written.load(), 1024u * 1024);
        EXPECT_LT(WriteTrip::written.load(), big_size);
    }
    EXPECT_EQ(read_file(out / "A.TXT"), "first"); // finished before the stop: kept
    EXPECT_FALSE(fs::exists(out / "BIG.BIN"));
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
    EXPECT_FALSE(fs::exists(out / "ZDIR"));
    EXPECT_FALSE(fs::exists(out / "ZZ.TXT"));
    EXPECT_TRUE(h.is_opened());

    // A file of the user's that the copy was to replace stays as it was.
    const fs::path mine = tmp / "mine";
    write_file(mine / "BIG.BIN", "mine");
    // The first run left the flag up; unless lowered, the next call would end before it wrote
    // anything and show nothing about the copy.
    stop = false;
    {
        const WriteTrip trip(1024 * 1024, stop);
        EXPECT_THROW(h.extract_files("/", mine.string(), {}, &stop), isolib::PyCdlibStopped);
        EXPECT_LT(WriteTrip::written.load(), big_size);
    }
    EXPECT_EQ(read_file(mine / "BIG.BIN"), "mine");
    for (const auto& entry : fs::directory_iterator(mine))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();

    // The handler extracts normally afterwards.
    stop = false;
    const fs::path again = tmp / "again";
    h.extract_files("/", again.string(), {}, &stop);
    EXPECT_EQ(fs::file_size(again / "BIG.BIN"), big_size);
    EXPECT_EQ(read_file(again / "ZZ.TXT"), "last");
}

// The last argument turns the label into the test name's suffix, for example
// NameSpaces/ExtractStopTest.CopyEndsAtTheFirstBlockAfterTheFlag/udf.
INSTANTIATE_TEST_SUITE_P(NameSpaces, ExtractStopTest,
                         ::testing::Values(Variant{"iso9660", {ISOType::ISO9660}},
                                           Variant{"joliet_rr", {ISOType::JOLIET, ISOType::ROCK_RIDGE}},
                                           Variant{"udf", {ISOType::UDF}}),
                         [](const auto& row) { return std::string(row.param.label); });
