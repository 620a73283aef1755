#include "Predefined.h"

#include "../UnprivilegedThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct VersionCase {
    const char* name;
    std::optional<std::string> content; // no value: no file at all
    std::string expected;
    bool as_folder = false;
    bool unreadable = false;
};

class VersionFile : public testing::TestWithParam<VersionCase> {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("tv_version_" + std::to_string(::getpid()) + "_" + GetParam().name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(dir_ / "version.txt", fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_P(VersionFile, GivesTrimmedTextOrDefault)
{
    const VersionCase& c = GetParam();
    if (c.as_folder)
        fs::create_directory(dir_ / "version.txt");
    else if (c.content)
        std::ofstream(dir_ / "version.txt", std::ios::binary) << *c.content;
    if (c.unreadable)
        fs::permissions(dir_ / "version.txt", fs::perms::none);
    const UnprivilegedThread unprivileged;
    ASSERT_TRUE(unprivileged.active());
    EXPECT_EQ(get_version(dir_), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionFile,
    testing::Values(VersionCase{"missing", std::nullopt, "2.3.5"}, VersionCase{"plain", std::string("3.0.1"), "3.0.1"},
                    VersionCase{"line_end", std::string("3.0.1\n"), "3.0.1"},
                    VersionCase{"crlf_and_blanks", std::string(" \t3.0.1 beta\r\n\n"), "3.0.1 beta"},
                    VersionCase{"empty", std::string(""), ""},
                    VersionCase{"white_space_only", std::string(" \n\t "), ""},
                    VersionCase{"utf8", std::string("4.0 \xE6\xB5\x8B\xE8\xAF\x95\n"), "4.0 \xE6\xB5\x8B\xE8\xAF\x95"},
                    VersionCase{"unicode_white_space",
                                std::string("\xC2\xA0\x1F"
                                            "5.0\xC2\xA0rc\xE3\x80\x80\n"),
                                "5.0\xC2\xA0rc"},
                    VersionCase{"undecodable", std::string("3.0\xFF\xFE"), "2.3.5"},
                    VersionCase{"folder", std::nullopt, "2.3.5", true},
                    VersionCase{"unreadable", std::string("9.9"), "2.3.5", false, true}),
    [](const testing::TestParamInfo<VersionCase>& row) { return std::string(row.param.name); });

} // namespace
