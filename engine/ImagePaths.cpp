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

std::string normalise_local_path(const std::string& path)
{
    if (path.empty())
        return ".";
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
