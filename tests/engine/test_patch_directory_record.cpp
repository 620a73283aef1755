// Sorted insertion of directory records, the duplicate rule and multi-extent chaining.
#include <gtest/gtest.h>

#include <isolib/Errors.h>
#include <isolib/LookupSteps.h>
#include <isolib/Record.h>

#include "PyCdlibPatch.h"

using isolib::DirectoryRecord;
using isolib::PyCdlibInternalError;
using isolib::PyCdlibInvalidInput;

namespace {

// The directory flag goes into both `isdir` and `file_flags`, so that code reading either one sees
// the same kind of record. Rock Ridge data is attached only when `rr` is given, and a record
// without it stays out of its folder's Rock Ridge list.
std::shared_ptr<DirectoryRecord> rec(const std::string& ident, bool dir = false, const char* rr = nullptr)
{
    auto r = Patch_DirectoryRecord::make();
    r->file_ident = ident;
    r->isdir = dir;
    if (dir)
        r->file_flags = 1 << DirectoryRecord::FILE_FLAG_DIRECTORY_BIT;
    if (rr) {
        r->rock_ridge = std::make_unique<isolib::RockRidge>();
        r->rock_ridge->nm = rr;
    }
    return r;
}

// A folder with its dot and dotdot records; `parent` null makes it a root.
std::shared_ptr<DirectoryRecord> folder(const std::string& ident, DirectoryRecord* parent = nullptr)
{
    auto d = rec(ident, true);
    d->data_length = 2048;
    d->parent = parent;
    d->is_root = parent == nullptr;
    // Makes the one-byte identifiers 0 and 1. The count-and-char constructor keeps the zero byte,
    // which a plain C string would take as its end.
    for (int k = 0; k < 2; ++k) {
        auto dot = rec(std::string(1, char(k)), true);
        // The dotdot copies the parent's size as it is now. A folder made after its parent grew to
        // 4096 therefore starts with 4096, and later growth has to reach it through the engine.
        dot->data_length = k == 0 || !parent ? 2048 : parent->data_length;
        dot->parent = d.get();
        d->_add_child(dot, 2048, false, false);
    }
    return d;
}

// Uses `file_identifier()`, which gives "." and ".." for the first two records, where `file_ident`
// holds the raw bytes 0 and 1.
std::vector<std::string> idents(const DirectoryRecord& d)
{
    std::vector<std::string> out;
    for (const auto& c : d.children)
        out.push_back(c->file_identifier());
    return out;
}

}  // namespace

TEST(PatchDirectoryRecord, KeepsChildrenSortedAfterDotAndDotdot)
{
    auto root = folder("\0");
    // Added out of order on purpose, with "B.TXT" ahead of its own prefix "B", so both the place
    // and the prefix rule are exercised.
    for (const char* n : {"C", "A", "B.TXT", "B"})
        root->_add_child(rec(n), 2048, false, true);
    EXPECT_EQ(idents(*root), (std::vector<std::string>{".", "..", "A", "B", "B.TXT", "C"}));
}

TEST(PatchDirectoryRecord, RefusesDuplicateUnlessAllowed)
{
    auto root = folder("\0");
    root->_add_child(rec("A"), 2048, false, true);
    try {
        root->_add_child(rec("A"), 2048, false, true);
        FAIL() << "duplicate accepted";
    } catch (const PyCdlibInvalidInput& e) {
        EXPECT_STREQ(e.what(), "Failed adding duplicate name to parent");
    }
    // Dot, dotdot and the first "A" remain. The refused insertion must leave neither a record in
    // the list nor a continuation link on the record it collided with.
    EXPECT_EQ(root->children.size(), 3u);
    EXPECT_EQ(root->children[2]->data_continuation(), nullptr);
}

TEST(PatchDirectoryRecord, ChainsFragmentsInInsertionOrder)
{
    auto root = folder("\0");
    root->_add_child(rec("B", false, "b"), 2048, false, true);
    auto f1 = rec("F", false, "f"), f2 = rec("F", false, "f"), f3 = rec("F", false, "f");
    // The first fragment goes in under the duplicate rule. The later ones pass true as the third
    // argument, and that lets an equal name join the chain instead of being refused.
    root->_add_child(f1, 2048, false, true);
    root->_add_child(f2, 2048, true, true);
    root->_add_child(f3, 2048, true, true);
    root->_add_child(rec("G", false, "g"), 2048, false, true);
    ASSERT_EQ(root->children.size(), 7u);
    EXPECT_EQ(root->children[3], f1);
    EXPECT_EQ(root->children[4], f2);
    EXPECT_EQ(root->children[5], f3);
    EXPECT_EQ(f1->data_continuation(), f2.get());
    EXPECT_EQ(f2->data_continuation(), f3.get());
    EXPECT_EQ(f3->data_continuation(), nullptr);
    // Every fragment but the last is marked as multi-extent. The mark on a record therefore has to
    // change when another fragment is linked behind it.
    EXPECT_TRUE(f1->is_multi_extent());
    EXPECT_TRUE(f2->is_multi_extent());
    EXPECT_FALSE(f3->is_multi_extent());
    // Equal Rock Ridge names: the newest stands first.
    ASSERT_EQ(root->rr_children().size(), 5u);
    EXPECT_EQ(root->rr_children()[1], f3.get());
    EXPECT_EQ(root->rr_children()[2], f2.get());
    EXPECT_EQ(root->rr_children()[3], f1.get());
}

// A file of thousands of fragments among other names, after an associated file of its name (as an
// image stores them):
// each fragment is linked behind the last one in a few steps, as a chain read from an image is.
TEST(PatchDirectoryRecord, LinksEachFragmentOfALongChainInFewSteps)
{
    auto root = folder("\0");
    root->_add_child(rec("A"), 2048, false, true);
    root->_add_child(rec("Z"), 2048, false, true);
    auto assoc = rec("F");
    assoc->file_flags |= 1 << DirectoryRecord::FILE_FLAG_ASSOCIATED_FILE_BIT;
    root->_add_child(assoc, 2048, false, true);
    constexpr size_t fragments = 300;
    std::vector<std::shared_ptr<DirectoryRecord>> chain;
    // The counter is global and runs on across tests, so only the difference from this point means
    // anything.
    const uint64_t before = isolib::lookup_steps;
    for (size_t i = 0; i < fragments; ++i) {
        chain.push_back(rec("F"));
        // `i > 0` makes the first fragment a normal insertion although an associated file of the
        // same name is already there.
        root->_add_child(chain.back(), 2048, i > 0, false);
    }
    // 300 fragments may take 1,200 steps. Walking the chain from its start for each one would take
    // 0 + 1 + ... + 299 = 44,850.
    EXPECT_LE(isolib::lookup_steps - before, 4 * fragments);
    // Dot, dotdot and "A" fill places 0 to 2, the fragments 3 to 302, the associated file 303 and
    // "Z" 304.
    ASSERT_EQ(root->children.size(), fragments + 5);
    // The file goes in front of its equals; its fragments follow it, the associated file stays behind.
    EXPECT_EQ(root->children[3 + fragments], assoc);
    EXPECT_EQ(assoc->data_continuation(), nullptr);
    for (size_t i = 0; i < fragments; ++i) {
        ASSERT_EQ(root->children[3 + i], chain[i]) << i;
        ASSERT_EQ(chain[i]->data_continuation(), i + 1 < fragments ? chain[i + 1].get() : nullptr) << i;
        ASSERT_EQ(chain[i]->is_multi_extent(), i + 1 < fragments) << i;
    }
    EXPECT_EQ(root->children.back()->file_ident, "Z");
}

TEST(PatchDirectoryRecord, AssociatedFilesAndRelocationFolderWaiveTheRule)
{
    auto root = folder("\0");
    root->_add_child(rec("A"), 2048, false, true);
    auto assoc = rec("A");
    assoc->file_flags |= 1 << DirectoryRecord::FILE_FLAG_ASSOCIATED_FILE_BIT;
    // Both records are named "A" and duplicates are not allowed here, yet the associated flag lets
    // the second one in. They must not be chained, or the two files would read as one.
    EXPECT_NO_THROW(root->_add_child(assoc, 2048, false, true));
    EXPECT_EQ(root->children.size(), 4u);
    EXPECT_EQ(root->children[2]->data_continuation(), nullptr);
    EXPECT_EQ(root->children[3]->data_continuation(), nullptr);

    // The folder gets its parent pointer but is not added to the root's own children.
    auto moved = folder("RR_MOVED", root.get());
    moved->rock_ridge = std::make_unique<isolib::RockRidge>();
    moved->_add_child(rec("D", true, "d"), 2048, false, true);
    EXPECT_NO_THROW(moved->_add_child(rec("D", true, "d"), 2048, false, true));
    EXPECT_EQ(moved->children.size(), 4u);
    // Two relocated folders of the same name remain separate directories, not fragments of one.
    EXPECT_EQ(moved->children[2]->data_continuation(), nullptr);

    auto plain_moved = folder("RR_MOVED", root.get());  // without Rock Ridge the rule applies
    plain_moved->_add_child(rec("D", true), 2048, false, true);
    EXPECT_THROW(plain_moved->_add_child(rec("D", true), 2048, false, true), PyCdlibInvalidInput);
}

TEST(PatchDirectoryRecord, OnlyFoldersTakeChildren)
{
    auto file = rec("X");
    try {
        file->_add_child(rec("Y"), 2048, false, true);
        FAIL();
    } catch (const PyCdlibInvalidInput& e) {
        EXPECT_STREQ(e.what(), "Trying to add a child to a record that is not a directory");
    }
}

TEST(PatchDirectoryRecord, RockRidgeChildrenMustAllCarryRockRidge)
{
    auto root = folder("\0");
    root->_add_child(rec("A", false, "a"), 2048, false, true);
    // The dot record made by `folder` has no Rock Ridge data, so it is put into the list by hand.
    // The next insertion compares Rock Ridge names and meets it.
    root->mutable_rr_children().push_back(root->children[0].get());  // a record without Rock Ridge data
    try {
        root->_add_child(rec("B", false, "b"), 2048, false, true);
        FAIL();
    } catch (const PyCdlibInternalError& e) {
        EXPECT_STREQ(e.what(), "Expected all children to have Rock Ridge, but one did not");
    }
}

TEST(PatchDirectoryRecord, GrowsByOneBlockOnlyWhenAskedAndUpdatesItsDescriptions)
{
    auto root = folder("\0");
    auto sub = folder("SUB", root.get());
    root->_add_child(sub, 2048, false, true);
    // 60 records of 40+ bytes need two blocks; without the check nothing grows.
    auto probe = folder("\0");
    for (int i = 0; i < 60; ++i)
        EXPECT_FALSE(probe->_add_child(rec("NAME_" + std::to_string(100 + i)), 2048, false, false));
    EXPECT_EQ(probe->data_length, 2048u);

    // `_add_child` returns true when the folder grew. A NAME_ record takes 33 + 8 bytes, padded to
    // 42, so sixty need 2,520 bytes: more than one block and less than two, hence one growth.
    int grew = 0;
    for (int i = 0; i < 60; ++i)
        grew += root->_add_child(rec("NAME_" + std::to_string(100 + i)), 2048, false, true) ? 1 : 0;
    EXPECT_EQ(grew, 1);
    EXPECT_EQ(root->data_length, 4096u);
    EXPECT_EQ(root->children[0]->data_length, 4096u);  // dot
    // Read through the getter, so the check holds whether the size is stored in the dotdot or
    // looked up from the folder it describes.
    EXPECT_EQ(root->children[1]->get_data_length(), 4096u); // dotdot of the root describes the root
    EXPECT_EQ(sub->children[1]->get_data_length(), 4096u);  // the subfolder's dotdot
    EXPECT_EQ(isolib::Record(sub->children[1].get()).get_data_length(), 4096u);
    EXPECT_EQ(sub->children[0]->data_length, 2048u);

    // A subfolder linked in later, then a further growth: every dotdot follows the folder.
    auto late = folder("ZZZ", root.get());
    root->_add_child(late, 2048, false, true);
    // Stops as soon as the second growth happens. The bound of 200 is ample, since 200 records of
    // 42 bytes come to 8,400 bytes, well over two blocks.
    for (int i = 60; grew < 2 && i < 200; ++i)
        grew += root->_add_child(rec("NAME_" + std::to_string(100 + i)), 2048, false, true) ? 1 : 0;
    EXPECT_EQ(root->data_length, 6144u);
    for (const auto* s : {sub.get(), late.get()}) {
        EXPECT_EQ(s->children[1]->get_data_length(), 6144u);
        EXPECT_EQ(s->children[0]->get_data_length(), 2048u);
    }
}

TEST(PatchDirectoryRecord, GrowthNeverSkipsMoreThanOneBlock)
{
    auto root = folder("\0");
    // 120 records of 42 bytes make 5,040 bytes, between two blocks and three, while `data_length`
    // stays at 2048 because the check is off.
    for (int i = 0; i < 120; ++i)
        root->_add_child(rec("NAME_" + std::to_string(100 + i)), 2048, false, false);
    // The records need three blocks; one checked insertion grows by one block only.
    EXPECT_TRUE(root->_add_child(rec("ZZZ"), 2048, false, true));
    EXPECT_EQ(root->data_length, 4096u);
}
