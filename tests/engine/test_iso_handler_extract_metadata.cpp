// Extracted files and folders keep the permissions and times the image gives, as xorriso's
// extraction does (without set-user-ID, set-group-ID and sticky, and through the umask unless
// run as root).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "../tools/Unprivileged.h"
#include "ExtractionIncomplete.h"
#include "ISOHandler.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

struct Kept {
    unsigned mode = 0;
    long long mtime = 0;
    bool operator==(const Kept&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Kept& k)
{
    return os << std::oct << k.mode << std::dec << " " << k.mtime;
}

// Mode bits and modification time of every entry below `root`, by relative path.
std::map<std::string, Kept> stat_tree(const fs::path& root, unsigned mask)
{
    std::map<std::string, Kept> out;
    const auto take = [&](const fs::path& p, const std::string& key) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        out[key] = {static_cast<unsigned>(st.st_mode) & mask, static_cast<long long>(st.st_mtime)};
    };
    take(root, ".");
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        take(it->path(), fs::relative(it->path(), root).string());
    return out;
}

unsigned current_umask()
{
    const mode_t old = ::umask(022);
    ::umask(old);
    return old;
}

// Our extraction of `iso` and xorriso's, side by side.
void expect_kept_as_xorriso(const TempDir& t, const fs::path& iso)
{
    ISOHandler h;
    h.open_iso(iso.string());
    const fs::path ours = t / "ours", theirs = t / "theirs";
    h.extract_files("/", ours.string());
    const auto r = run("xorriso -osirrox on -indev " + shell_quote(iso.string()) + " -extract / " +
                       shell_quote(theirs.string()) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    const unsigned mask = ::geteuid() == 0 ? 0777 : 0777 & ~current_umask();
    EXPECT_EQ(stat_tree(ours, 07777), stat_tree(theirs, mask));
    run("chmod -R u+rwX " + shell_quote(ours.string()) + " " + shell_quote(theirs.string())); // for the clean-up
}

} // namespace

TEST(ExtractMetadata, RockRidgeModesAndTimesAsXorrisoKeepsThem)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir t;
    const fs::path src = t / "src";
    write_file(src / "priv.txt", "private");
    write_file(src / "bin" / "run.sh", "#!/bin/sh\n");
    write_file(src / "bin" / "setuid", "s");
    write_file(src / "ro" / "inside.txt", "in a read-only folder");
    ::chmod((src / "priv.txt").c_str(), 0600);
    ::chmod((src / "bin" / "run.sh").c_str(), 0755);
    ::chmod((src / "bin" / "setuid").c_str(), 04755);
    ::chmod((src / "bin").c_str(), 03775); // set-group-ID and sticky dropped
    run("touch -d 2001-02-03T04:05:06Z " + shell_quote(src.string()) + "/priv.txt " + shell_quote(src.string()) +
        "/bin/*; touch -d 2002-03-04T05:06:07Z " + shell_quote((src / "ro").string()) + " " +
        shell_quote((src / "bin").string()) + "; touch -d 2003-01-01Z " + shell_quote(src.string()));
    ::chmod((src / "ro").c_str(), 0555);
    ::chmod(src.c_str(), 0750);
    // With Joliet the names come from there, and the modes still from Rock Ridge.
    xorriso_make(src, t / "rr.iso", "-R -J");
    ::chmod((src / "ro").c_str(), 0755);
    expect_kept_as_xorriso(t, t / "rr.iso");
}

TEST(ExtractMetadata, WithoutRockRidgeDefaultModesAndTheRecordsTimes)
{
    TV_REQUIRE_TOOL("genisoimage");
    TV_REQUIRE_TOOL("xorriso");
    TempDir t;
    const fs::path src = t / "src";
    write_file(src / "a.txt", "a");
    write_file(src / "sub" / "b.txt", "b");
    ::chmod((src / "a.txt").c_str(), 0600);
    run("touch -d 2001-02-03T04:05:06Z " + shell_quote(src.string()) + "/a.txt " + shell_quote(src.string()) +
        "/sub/b.txt; touch -d 2002-03-04T05:06:07Z " + shell_quote((src / "sub").string()));
    genisoimage_make(src, t / "j.iso", "-J");
    // xorriso gives such entries modes of its own: only their times are compared.
    ISOHandler h;
    h.open_iso((t / "j.iso").string());
    h.extract_files("/", (t / "ours").string());
    ASSERT_EQ(run("xorriso -osirrox on -indev " + shell_quote((t / "j.iso").string()) + " -extract / " +
                  shell_quote((t / "theirs").string()) + " >/dev/null 2>&1")
                  .status,
              0);
    const unsigned umask_bits = current_umask();
    const auto ours = stat_tree(t / "ours", 07777), theirs = stat_tree(t / "theirs", 0);
    for (const auto& [path, kept] : theirs) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(ours.count(path));
        EXPECT_EQ(ours.at(path).mtime, kept.mtime);
        const bool folder = fs::is_directory(t / "ours" / path);
        if (path != ".") {
            EXPECT_EQ(ours.at(path).mode, (folder ? 0777u : 0666u) & ~umask_bits);
        }
    }
    EXPECT_EQ(ours.at("a.txt").mtime, 981173106);
}

// Without Rock Ridge the UDF permissions and time decide (genisoimage writes r--r--r-- and
// r-xr-xr-x there, its files' own times).
TEST(ExtractMetadata, UdfPermissionsAndTimeWithoutRockRidge)
{
    TV_REQUIRE_TOOL("genisoimage");
    TempDir t;
    const fs::path src = t / "src";
    write_file(src / "a.txt", "a");
    write_file(src / "d" / "b.txt", "b");
    run("touch -d 2001-02-03T04:05:06Z " + shell_quote((src / "a.txt").string()));
    genisoimage_make(src, t / "u.iso", "-udf");
    ISOHandler h;
    h.open_iso((t / "u.iso").string());
    h.extract_files("/", (t / "out").string());
    const unsigned mask = ::geteuid() == 0 ? 0777 : 0777 & ~current_umask();
    const auto ours = stat_tree(t / "out", 07777);
    EXPECT_EQ(ours.at("a.txt"), (Kept{0444 & mask, 981173106}));
    EXPECT_EQ(ours.at("d/b.txt").mode, 0444 & mask);
    EXPECT_EQ(ours.at("d").mode, 0555 & mask);
    run("chmod -R u+rwX " + shell_quote((t / "out").string())); // for the clean-up
}

// The umask path in this process: as a user (root is dropped for it), the image's permissions
// pass through the umask of the moment, read anew at each extraction.
TEST(ExtractMetadata, AsAUserPermissionsPassThroughTheUmask)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir t;
    const fs::path src = t / "src";
    write_file(src / "run.sh", "#!/bin/sh\n");
    write_file(src / "open" / "all.txt", "a");
    ::chmod((src / "run.sh").c_str(), 0777);
    ::chmod((src / "open" / "all.txt").c_str(), 0666);
    ::chmod((src / "open").c_str(), 0777);
    xorriso_make(src, t / "m.iso", "-R");
    ISOHandler h;
    h.open_iso((t / "m.iso").string());
    ::chmod(t.path().c_str(), 0777); // for the unprivileged user
    for (const mode_t mask : {mode_t(027), mode_t(077)}) {
        SCOPED_TRACE(mask);
        const fs::path out = t / ("out" + std::to_string(mask));
        {
            const Unprivileged as_user(mask);
            h.extract_files("/", out.string());
        }
        const auto modes = stat_tree(out, 07777);
        EXPECT_EQ(modes.at("run.sh").mode, 0777u & ~mask);
        EXPECT_EQ(modes.at("open").mode, 0777u & ~mask);
        EXPECT_EQ(modes.at("open/all.txt").mode, 0666u & ~mask);
    }
}
