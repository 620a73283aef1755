#pragma once

// Helpers shared by the library's tests: scratch folders, files and the independent tools.
#include <cstdint>
#include <filesystem>
#include <string>

namespace tst {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& s) const { return path_ / s; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& p, const std::string& bytes);
std::string read_file(const std::filesystem::path& p);
// Deterministic bytes of a given length (differs per seed).
std::string pattern(size_t len, unsigned seed);

struct Result {
    int status = -1;
    std::string out;  // standard output and error together
};
// Runs a shell command with LANG=C.UTF-8.
Result run(const std::string& cmd);
bool have_tool(const std::string& name);
std::string q(const std::filesystem::path& p);  // shell-quoted

}  // namespace tst
