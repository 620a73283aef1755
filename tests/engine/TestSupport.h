/*
 * Gives tests a private folder, whole-file reads and writes, and a way to drive command-line
 * tools. The image makers quote their paths, join them with the caller's options into one shell
 * command and fail the test if its exit status is not 0. The tool check goes through the same
 * runner, so a test can skip before it needs a tool.
 */
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace fs = std::filesystem;

// A fresh folder under the system temp folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::random_device rd;
        // The process id and a random number keep the folders of parallel processes and of several
        // objects apart.
        path_ =
            fs::temp_directory_path() / ("tv_engine_test_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempDir()
    {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would remove the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& sub) const { return path_ / fs::u8path(sub); }

private:
    fs::path path_;
};

inline void write_file(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

inline std::string read_file(const fs::path& p)
{
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A single quote cannot stand inside single quotes, so each one closes the string, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
inline std::string shell_quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

struct RunResult {
    int status = -1;
    std::string out;
};

// Runs a shell command under a UTF-8 locale; returns its exit status and standard output.
inline RunResult run(const std::string& command)
{
    RunResult r;
    const std::string full = "LANG=C.UTF-8 LC_ALL=C.UTF-8 " + command;
    FILE* p = ::popen(full.c_str(), "r");
    if (!p)
        return r;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    const int st = ::pclose(p);
    // A command ended by a signal has no exit status and gives -1, as does a failed popen.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline bool have_tool(const std::string& name)
{
    return run("command -v " + name + " >/dev/null 2>&1").status == 0;
}

// A macro, because GTEST_SKIP returns from the function it stands in, which must be the test
// itself.
#define TV_REQUIRE_TOOL(name)                                                                                          \
    do {                                                                                                               \
        if (!::testsupport::have_tool(name))                                                                           \
            GTEST_SKIP() << (name) << " missing";                                                                      \
    } while (0)

// xorriso in mkisofs mode over `src`, writing `out`; extra options before the source.
inline void xorriso_make(const fs::path& src, const fs::path& out, const std::string& options)
{
    // The options go in unquoted so that the shell splits them into words; the paths are quoted.
    const auto r = run("xorriso -as mkisofs " + options + " -o " + shell_quote(out.string()) + " " +
                       shell_quote(src.string()) + " 2>&1");
    // A failed ASSERT leaves only this helper; the caller runs on.
    ASSERT_EQ(r.status, 0) << r.out;
}

inline void genisoimage_make(const fs::path& src, const fs::path& out, const std::string& options)
{
    const auto r = run("genisoimage -quiet -input-charset utf-8 " + options + " -o " + shell_quote(out.string()) + " " +
                       shell_quote(src.string()) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
}

} // namespace testsupport
