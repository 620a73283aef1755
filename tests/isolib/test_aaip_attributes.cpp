// What the reader learns of AAIP attribute lists (AL entries): which records carry extended
// attributes or ACLs and which carry MD5 checksums, on images xorriso writes with them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <isolib/DirectoryRecord.h>
#include <isolib/PyCdlib.h>
#include <isolib/RockRidge.h>

#include "TestSupport.h"

namespace {

struct Carried {
    bool xattrs = false;
    bool md5 = false;
    bool operator==(const Carried&) const = default;
};

void PrintTo(const Carried& c, std::ostream* os)
{
    *os << "{xattrs " << c.xattrs << ", md5 " << c.md5 << "}";
}

struct Row {
    const char* name;
    const char* options; // xorriso's, between -outdev and -commit
    std::map<std::string, Carried> expected;
};

const Row rows[] = {
    {"none", "-map src /", {{"/a.txt", {}}, {"/run.sh", {}}, {"/sub/b.txt", {}}}},
    // -acl on records each file's ACL only where it says more than the mode bits.
    {"xattr_and_acl",
     "-xattr on -acl on -map src / -setfattr user.color blue /a.txt -- -setfacl u:1234:rw- /run.sh --",
     {{"/a.txt", {true, false}}, {"/run.sh", {true, false}}, {"/sub/b.txt", {}}}},
    {"md5",
     "-md5 on -map src /",
     {{"/a.txt", {false, true}}, {"/run.sh", {false, true}}, {"/sub/b.txt", {false, true}}}},
    {"xattr_and_md5",
     "-xattr on -md5 on -map src / -setfattr user.color blue /a.txt --",
     {{"/a.txt", {true, true}}, {"/run.sh", {false, true}}, {"/sub/b.txt", {false, true}}}},
};

class AaipAttributes : public ::testing::TestWithParam<Row> {};

TEST_P(AaipAttributes, RecordsSayWhatTheirAttributeListsCarry)
{
    if (!tst::have_tool("xorriso"))
        GTEST_SKIP() << "xorriso is not installed";
    const Row& row = GetParam();
    tst::TempDir t;
    tst::write_file(t / "src/a.txt", "alpha\n");
    tst::write_file(t / "src/run.sh", "#!/bin/sh\n");
    tst::write_file(t / "src/sub/b.txt", "beta\n");
    const auto made = tst::run("cd " + tst::q(t.path()) + " && xorriso -outdev x.iso " + row.options + " -commit");
    ASSERT_EQ(made.status, 0) << made.out;

    isolib::PyCdlib iso;
    iso.open(t / "x.iso");
    for (const auto& [path, expected] : row.expected) {
        const isolib::Record rec = iso.get_record(isolib::rr_path(path));
        ASSERT_TRUE(rec.dr && rec.dr->rock_ridge) << path;
        EXPECT_EQ((Carried{rec.dr->rock_ridge->has_xattrs, rec.dr->rock_ridge->has_md5}), expected) << path;
    }
    iso.close();
}

INSTANTIATE_TEST_SUITE_P(Xorriso, AaipAttributes, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& row_info) {
                             return std::string(row_info.param.name);
                         });

} // namespace
