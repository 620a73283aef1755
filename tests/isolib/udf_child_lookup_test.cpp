// Look-up of a UDF folder's children by name, in small folders and in large ones (which keep
// an index that must follow children appended after it was built).
#include <gtest/gtest.h>

#include <isolib/UDFFileEntry.h>

#include <memory>
#include <string>

using isolib::UDFFileEntry;

namespace {

UDFFileEntry* append(UDFFileEntry& dir, const std::string& name)
{
    auto e = std::make_unique<UDFFileEntry>();
    e->file_ident = UDFFileEntry::FileIdent{name, "utf-16_be"};
    e->parent = &dir;
    dir.children.push_back(std::move(e));
    return dir.children.back().get();
}

} // namespace

TEST(UdfChildLookup, FindsEveryChildAsTheFolderGrowsPastTheIndexThreshold)
{
    UDFFileEntry dir;
    dir.file_type = UDFFileEntry::file_type_directory;
    for (int i = 0; i < 200; ++i) {
        UDFFileEntry* added = append(dir, "f" + std::to_string(i));
        // Asking after every append covers the small walk, the index's first build and its growth.
        EXPECT_EQ(dir.find_child("f" + std::to_string(i)), added) << i;
        EXPECT_EQ(dir.find_child("f0"), dir.children.front().get());
        EXPECT_EQ(dir.find_child("f" + std::to_string(i + 1)), nullptr);
    }
    EXPECT_EQ(dir.find_child(""), nullptr);
}

TEST(UdfChildLookup, RepeatedNamesFindTheFirstInSmallAndLargeFolders)
{
    for (const int size : {4, 100}) {
        UDFFileEntry dir;
        for (int i = 0; i < size; ++i)
            append(dir, "n" + std::to_string(i));
        UDFFileEntry* first = append(dir, "twin");
        append(dir, "twin");
        EXPECT_EQ(dir.find_child("twin"), first) << size;
    }
}
