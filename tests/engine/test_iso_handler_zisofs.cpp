// An image whose files are stored zisofs-compressed lists, extracts and saves their plain content.
#include <gtest/gtest.h>

#include "ISOHandler.h"
#include "TestSupport.h"

using namespace testsupport;

TEST(ISOHandlerZisofs, OpenedImageExtractsAndSavesThePlainFiles)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    std::string text;
    // The running number makes each line differ, and the loop stops once the text has reached
    // 100000 bytes.
    for (int i = 0; text.size() < 100000; ++i)
        text += "compressible line " + std::to_string(i) + "\n";
    write_file(tmp / "src" / "text.txt", text);
    // Zeros are a case of their own in zisofs, where a block without stored bytes stands for a
    // block of zeros.
    write_file(tmp / "src" / "sub" / "zero.bin", std::string(70000, '\0'));
    const fs::path img = tmp / "zisofs.iso";
    const auto made = run("xorriso -as mkisofs -R -J -o " + shell_quote(img.string()) + " " +
                          shell_quote((tmp / "src").string()) + " -- -set_filter_r --zisofs / -- 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;

    ISOHandler h;
    h.open_iso(img.string());
    // ASSERT guards the dereference on the next line, which expects the plain size of the file and
    // not the smaller compressed one.
    ASSERT_TRUE(h._get_record("/text.txt"));
    EXPECT_EQ(h._get_record("/text.txt")->data_length, text.size());
    h.extract_files("/", (tmp / "out").string());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both long strings.
    EXPECT_TRUE(read_file(tmp / "out" / "text.txt") == text);
    EXPECT_TRUE(read_file(tmp / "out" / "sub" / "zero.bin") == std::string(70000, '\0'));

    // The ISO 9660 and Joliet records share each file's data: the engine writes it once, decompressed.
    h.save_editing_iso((tmp / "saved.iso").string());
    // Another program reads the saved image back, so the check does not rest on the engine's own
    // reader.
    const auto x = run("xorriso -osirrox on -indev " + shell_quote((tmp / "saved.iso").string()) + " -extract / " +
                       shell_quote((tmp / "back").string()) + " 2>&1");
    ASSERT_EQ(x.status, 0) << x.out;
    EXPECT_TRUE(read_file(tmp / "back" / "text.txt") == text);
    EXPECT_TRUE(read_file(tmp / "back" / "sub" / "zero.bin") == std::string(70000, '\0'));
}
