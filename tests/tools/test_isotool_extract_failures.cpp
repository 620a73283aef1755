// Targets that stop root as much as anyone: a read-only folder (a read-only bind mount) and a full
// disk (a small tmpfs), each in a private mount namespace of the test's own. isotool extract
// writes every other file, names each one it could not write with the reason, and exits 1. And
// what a user without root's rights gets of the image's modes.
#include <gtest/gtest.h>

#include <unistd.h>

#include "PrivateMounts.h"

using namespace tooltest;

namespace {

class ExtractFailures : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_private_mounts())
            GTEST_SKIP() << "no private mount namespace here";
        write_file(src / "A.txt", "a");
        write_file(src / "B" / "one.txt", "one");
        write_file(src / "B" / "two.txt", "two");
        write_file(src / "C" / "big.bin", std::string(1 << 20, 'b'));
        write_file(src / "D.txt", "d");
        ASSERT_EQ(isotool("build --rock-ridge --joliet " + q(src) + " " + q(image)).status, 0);
    }

    // isotool extract into `out` after `mounts` (shell, in the namespace); keeps its standard
    // error in err.txt and what it wrote in copy/, as the mounts end with the namespace.
    int extract_after(const std::string& mounts)
    {
        return in_private_mounts(mounts + "; " + shell_quote(TV_ISOTOOL) + " extract " + q(image) + " " + q(out) +
                                 " 2>" + q(t / "err.txt") + "; s=$?; cp -r " + q(out) + " " + q(t / "copy") +
                                 "; exit $s");
    }

    TempDir t;
    const fs::path src = t / "src", image = t / "in.iso", out = t / "out";
};

} // namespace

TEST_F(ExtractFailures, ReadOnlySubfolderCostsItsFilesAlone)
{
    fs::create_directories(out / "B");
    const int status = extract_after("mount --bind " + q(out / "B") + " " + q(out / "B") + " && mount -o remount,bind,ro " +
                                     q(out / "B"));
    EXPECT_EQ(status, 1);
    const std::string err = read_file(t / "err.txt");
    for (const char* name : {"one.txt", "two.txt"})
        EXPECT_NE(err.find(std::string("not extracted: '/B/") + name + "': the target folder " + (out / "B").string() +
                           " is read-only"),
                  std::string::npos)
            << err;
    EXPECT_EQ(err.find(".part"), std::string::npos) << err;
    EXPECT_EQ(read_file(t / "copy" / "A.txt"), "a");
    EXPECT_EQ(read_file(t / "copy" / "C" / "big.bin").size(), 1u << 20);
    EXPECT_EQ(read_file(t / "copy" / "D.txt"), "d");
}

TEST_F(ExtractFailures, FullDiskNamesTheFileAndWritesTheRest)
{
    fs::create_directories(out);
    const int status = extract_after("mount -t tmpfs -o size=256k none " + q(out));
    EXPECT_EQ(status, 1);
    const std::string err = read_file(t / "err.txt");
    EXPECT_NE(err.find("not extracted: '/C/big.bin': the disk is full: " + (out / "C" / "big.bin").string()),
              std::string::npos)
        << err;
    EXPECT_EQ(read_file(t / "copy" / "B" / "two.txt"), "two");
    EXPECT_EQ(read_file(t / "copy" / "D.txt"), "d");
    EXPECT_FALSE(fs::exists(t / "copy" / "C" / "big.bin"));
    EXPECT_TRUE(fs::is_empty(t / "copy" / "C")); // no part file left behind
}

// As a user without root's rights: the image's modes through the umask (as tar applies them),
// no set-ID bits, and a read-only folder of the image still filled.
TEST(ExtractModes, UnprivilegedUserGetsTheModesThroughItsUmask)
{
    if (::geteuid() != 0 || run("command -v setpriv >/dev/null").status != 0)
        GTEST_SKIP() << "needs root and setpriv to run isotool as another user";
    TempDir t;
    const fs::path src = t / "src", out = t / "work" / "out";
    write_file(src / "ro" / "in.txt", "in");
    write_file(src / "run.sh", "#!/bin/sh\n");
    fs::permissions(src / "run.sh", static_cast<fs::perms>(04755));
    fs::permissions(src / "ro", static_cast<fs::perms>(0555));
    fs::create_directories(t / "work");
    ASSERT_EQ(run("xorriso -as mkisofs -R -o " + q(t / "work" / "m.iso") + " " + q(src) + " >/dev/null 2>&1").status,
              0);
    fs::permissions(src / "ro", static_cast<fs::perms>(0755));
    fs::permissions(t.path(), static_cast<fs::perms>(0755));
    fs::permissions(t / "work", static_cast<fs::perms>(0777));
    const auto r = run("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c " +
                       shell_quote("umask 027; " + shell_quote(TV_ISOTOOL) + " extract " + q(t / "work" / "m.iso") +
                                   " " + q(out)));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(out / "ro" / "in.txt"), "in");
    EXPECT_EQ(fs::status(out / "run.sh").permissions(), static_cast<fs::perms>(0750));
    EXPECT_EQ(fs::status(out / "ro").permissions(), static_cast<fs::perms>(0550));
}
