#include "TestSupport.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tst {

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "isolib_test_XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& p, const std::string& bytes)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string read_file(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string pattern(size_t len, unsigned seed)
{
    std::string s(len, '\0');
    std::mt19937 g(seed);
    for (auto& c : s)
        c = char(g() & 0xFF);
    return s;
}

Result run(const std::string& cmd)
{
    Result r;
    std::string full = "LANG=C.UTF-8 LC_ALL=C.UTF-8 " + cmd + " 2>&1";
    FILE* p = popen(full.c_str(), "r");
    if (!p)
        return r;
    std::array<char, 65536> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

bool have_tool(const std::string& name) { return run("command -v " + name + " >/dev/null").status == 0; }

std::string q(const std::filesystem::path& p)
{
    std::string s = p.string(), out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

}  // namespace tst
