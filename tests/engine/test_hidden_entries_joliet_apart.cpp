// An image shown through Rock Ridge reads its Joliet tree for the save's warnings and for the end
// of its entries alone: the image keeps no second record per entry for the rest of the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <isolib/DirectoryRecord.h>
#include <isolib/PyCdlib.h>

#include "ISOHandler.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

std::size_t links_of(ISOHandler& h, const isolib::PathArg& path)
{
    const isolib::Record r = h.iso->get_record(path);
    return r.dr && r.dr->inode ? r.dr->inode->linked_records.size() : 0;
}

bool says(const std::vector<std::string>& lines, const std::string& what)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(what) != std::string::npos; });
}

} // namespace

TEST(HiddenEntriesJolietApart, TheWarningsKeepNoJolietRecord)
{
    TV_REQUIRE_TOOL("genisoimage");
    TempDir tmp;
    write_file(tmp / "src" / "a.txt", "alpha\n");
    write_file(tmp / "src" / "run.sh", "#!/bin/sh\n");
    write_file(tmp / "src" / "sub" / "b.bin", std::string(5000, 'b'));
    const fs::path iso = tmp / "h.iso";
    genisoimage_make(tmp / "src", iso, "-R -J -hide run.sh");
    // Bytes past the volume: the open then looks for the furthest entry in every tree.
    const fs::path longer = tmp / "longer.iso";
    fs::copy_file(iso, longer);
    std::ofstream(longer, std::ios::app | std::ios::binary) << std::string(4096, 'x');

    for (const fs::path& image : {iso, longer}) {
        SCOPED_TRACE(image.filename().string());
        ISOHandler h;
        h.open_iso(image.string());
        const std::vector<std::string> warnings = h.save_warnings();
        EXPECT_TRUE(says(warnings, "1 entry is held only in the image's Joliet names")) << warnings.size();
        EXPECT_TRUE(says(warnings, "'/run.sh'"));
        EXPECT_EQ(links_of(h, isolib::rr_path("/sub/b.bin")), 1u) << "the Joliet tree was kept";
        EXPECT_EQ(links_of(h, isolib::rr_path("/a.txt")), 1u);
        // A later reader of that tree still finds it.
        EXPECT_EQ(links_of(h, isolib::joliet_path("/run.sh")), 1u);
        EXPECT_EQ(links_of(h, isolib::rr_path("/sub/b.bin")), 2u);
    }
}
