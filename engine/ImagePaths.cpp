#include "ImagePaths.h"

#include "EntryNames.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace image_paths {

std::string replace_backslashes(std::string s)
{
    if (entry_names::backslash_separates())
        std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string normalise_add_image_path(const std::string& path)
{
    std::string p = replace_backslashes(path);
    if (p.empty() || p.front() != '/')
        p.insert(p.begin(), '/');
    return p;
}

std::string normalise_extract_image_path(const std::string& path)
{
    const std::string p = replace_backslashes(path);
    std::string out;
    std::size_t start = 0;
    while (start <= p.size()) {
        auto end = p.find('/', start);
        if (end == std::string::npos)
            end = p.size();
        if (end > start)
            out += "/" + p.substr(start, end - start);
        start = end + 1;
    }
    return out.empty() ? "/" : out;
}

namespace {

// Whether lexical normalisation would leave `path` as it is: "/"-separated without empty, "." or ".."
// components and without a closing separator.
bool already_normal(const std::string& path)
{
    if constexpr (fs::path::preferred_separator != '/')
        return false;
    if (path.size() > 1 && path.back() == '/')
        return false;
    std::size_t start = path[0] == '/' ? 1 : 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view part(path.data() + start, end - start);
        if ((part.empty() && path.size() > 1) || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

std::string normalise_local_path(const std::string& path)
{
    if (path.empty())
        return ".";
    if (already_normal(path))
        return path; // the usual case, and one per added file: no parse into components
    fs::path p = fs::path(path).lexically_normal();
    std::string s = p.make_preferred().string();
    while (s.size() > 1 && (s.back() == '/' || s.back() == static_cast<char>(fs::path::preferred_separator)))
        s.pop_back();
    return s.empty() ? "." : s;
}

std::string last_component(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace image_paths
