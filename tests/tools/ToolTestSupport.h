#pragma once

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace tooltest {

using namespace testsupport;

// A tree as a reader shows it: absolute "/"-separated path -> folder, or file with its bytes.
struct Entry {
    bool dir = false;
    std::string content;
    bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

inline Tree local_tree(const fs::path& root)
{
    Tree t;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = "/" + fs::relative(it->path(), root).generic_string();
        if (it->is_directory())
            t[rel] = Entry{true, {}};
        else
            t[rel] = Entry{false, read_file(it->path())};
    }
    return t;
}

// Paths only: "D /a", "F /a/b".
inline std::set<std::string> shape(const Tree& t)
{
    std::set<std::string> s;
    for (const auto& [p, e] : t)
        s.insert((e.dir ? "D " : "F ") + p);
    return s;
}

// First differences between two trees, "" when equal.
inline std::string diff(const Tree& expected, const Tree& actual, std::size_t max = 8)
{
    std::ostringstream out;
    std::size_t n = 0;
    for (const auto& [p, e] : expected) {
        if (n >= max)
            break;
        auto it = actual.find(p);
        if (it == actual.end()) {
            out << "missing " << p << "\n";
            ++n;
        } else if (!(it->second == e)) {
            out << "differs " << p << " (" << e.content.size() << " vs " << it->second.content.size() << " bytes)\n";
            ++n;
        }
    }
    for (const auto& [p, e] : actual) {
        if (n >= max)
            break;
        if (!expected.count(p)) {
            out << "extra " << p << "\n";
            ++n;
        }
    }
    return out.str();
}

inline std::string diff(const std::set<std::string>& expected, const std::set<std::string>& actual, std::size_t max = 8)
{
    std::ostringstream out;
    std::size_t n = 0;
    for (const auto& s : expected)
        if (!actual.count(s) && n++ < max)
            out << "missing " << s << "\n";
    for (const auto& s : actual)
        if (!expected.count(s) && n++ < max)
            out << "extra " << s << "\n";
    return out.str();
}

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs isotool with already quoted arguments; standard error captured apart.
inline ToolRun isotool(const std::string& args)
{
    TempDir t;
    const fs::path err = t / "stderr";
    const auto r = run(shell_quote(TV_ISOTOOL) + " " + args + " 2>" + shell_quote(err.string()));
    return ToolRun{r.status, r.out, read_file(err)};
}

// The lines of `isotool list` but the last, as a set; `summary` gets the last line.
inline std::set<std::string> listing_lines(const std::string& out, std::string* summary = nullptr)
{
    std::set<std::string> lines;
    std::istringstream in(out);
    std::string line, last;
    std::vector<std::string> all;
    while (std::getline(in, line))
        all.push_back(line);
    if (!all.empty()) {
        last = all.back();
        all.pop_back();
    }
    if (summary)
        *summary = last;
    lines.insert(all.begin(), all.end());
    return lines;
}

// Replaces every occurrence of `from` by `to` (of the same length) in the file; returns how many.
inline std::size_t patch_bytes(const fs::path& file, const std::string& from, const std::string& to)
{
    std::string bytes = read_file(file);
    std::size_t n = 0;
    for (auto pos = bytes.find(from); pos != std::string::npos; pos = bytes.find(from, pos + 1), ++n)
        bytes.replace(pos, to.size(), to);
    write_file(file, bytes);
    return n;
}

inline std::string q(const fs::path& p)
{
    return shell_quote(p.string());
}

inline bool have_pycdlib()
{
    return run("/usr/bin/python3 -c 'import pycdlib' >/dev/null 2>&1").status == 0;
}

// pycdlib's walk of one name space: "D /a", "F /a/b".
inline std::set<std::string> pycdlib_shape(const fs::path& iso, const std::string& keyword)
{
    const std::string script = "import pycdlib,sys\n"
                               "p=pycdlib.PyCdlib(); p.open(sys.argv[1])\n"
                               "for root,dirs,files in p.walk(**{sys.argv[2]:'/'}):\n"
                               "  base=root.rstrip('/')\n"
                               "  for d in dirs: print('D '+base+'/'+d)\n"
                               "  for f in files: print('F '+base+'/'+f)\n";
    const auto r = run("/usr/bin/python3 -c " + shell_quote(script) + " " + q(iso) + " " + keyword + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
    std::set<std::string> s;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            s.insert(line);
    return s;
}

} // namespace tooltest
