#include "NamingHandler.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "EntryNames.h"
#include "Utf8.h"

namespace {

// A Joliet identifier holds at most 64 UTF-16 units (128 bytes); a character past U+FFFF takes two.
constexpr std::size_t joliet_max = 64;

// Stem and extension part: the extension begins at the last "." and keeps it,
// unless everything before that dot is empty or only dots.
std::pair<std::u32string, std::u32string> split_ext(const std::u32string& name)
{
    const auto dot = name.rfind(U'.');
    if (dot == std::u32string::npos)
        return {name, {}};
    const std::u32string before = name.substr(0, dot);
    if (before.find_first_not_of(U'.') == std::u32string::npos)
        return {name, {}};
    return {before, name.substr(dot)};
}

std::u32string map_chars(const std::u32string& s)
{
    std::u32string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        if (c >= U'a' && c <= U'z')
            c -= 0x20;
        const bool ok = (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
        out.push_back(ok ? c : U'_');
    }
    return out;
}

std::u32string number(unsigned long n, int width)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lu", width, n);
    std::u32string out;
    for (const char* p = buf; *p; ++p)
        out.push_back(static_cast<char32_t>(*p));
    return out;
}

// Pieces of a path after one leading "/" is dropped; positions count the empty ones.
std::vector<std::string> split_pieces(std::string path)
{
    if (entry_names::backslash_separates())
        std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        pieces.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return pieces;
}

// The longest start of `s` of at most `units` UTF-16 units: a surrogate pair is never split.
std::u32string prefix_units(const std::u32string& s, std::size_t units)
{
    std::size_t taken = 0;
    std::size_t end = 0;
    for (; end < s.size(); ++end) {
        taken += s[end] > 0xFFFF ? 2 : 1;
        if (taken > units)
            break;
    }
    return s.substr(0, end);
}

// UDF stores a name in at most 254 Latin-1 characters or 127 UTF-16 units.
bool fits_udf(const std::u32string& name)
{
    const bool latin1 = std::all_of(name.begin(), name.end(), [](char32_t c) { return c < 0x100; });
    return latin1 ? name.size() <= 254 : utf8::utf16_units(name) <= 127;
}

std::u32string prefix(const std::u32string& s, std::size_t n)
{
    return s.substr(0, std::min(n, s.size()));
}

// `stem` cut so that stem, "_n" and `ext` fit in 64 UTF-16 units, with at most
// `max_stem` units of the stem. An extension that leaves no room for the number
// is shortened with the stem.
std::u32string joliet_candidate(const std::u32string& stem, const std::u32string& ext, std::size_t max_stem,
                                unsigned long n)
{
    const std::u32string suffix = U"_" + number(n, 1);
    const std::size_t ext_units = utf8::utf16_units(ext);
    if (ext_units + suffix.size() > joliet_max)
        return prefix_units(stem + ext, joliet_max - suffix.size()) + suffix;
    const std::size_t room = std::min(joliet_max - ext_units - suffix.size(), max_stem);
    return prefix_units(stem, room) + suffix + ext;
}

// A path's last named component, whether anything follows it (a "/": then it names a folder), and
// the key of the folder it is in: the names before it, joined by "/" ("" for the root), as the
// pieces of split_pieces give them.
struct LastPiece {
    bool found = false;
    std::string name;
    bool trailing = false;
    std::string parent;
};

LastPiece last_piece(std::string path)
{
    if (entry_names::backslash_separates())
        std::replace(path.begin(), path.end(), '\\', '/');
    LastPiece out;
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == '/')
        --end;
    const std::size_t first = !path.empty() && path.front() == '/' ? 1 : 0;
    if (end <= first)
        return out;
    out.found = true;
    out.trailing = end < path.size();
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t begin = slash == std::string::npos || slash < first ? first : slash + 1;
    out.name = path.substr(begin, end - begin);
    // A path without empty names (the usual one) gives its folder's key as it stands.
    const std::string_view before = std::string_view(path).substr(first, begin - first);
    if (before.empty() || (before.front() != '/' && before.find("//") == std::string_view::npos)) {
        out.parent = before.substr(0, before.empty() ? 0 : before.size() - 1);
        return out;
    }
    for (std::size_t i = first; i < begin;) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos || j > begin)
            j = begin;
        if (j > i) {
            if (!out.parent.empty())
                out.parent += '/';
            out.parent.append(path, i, j - i);
        }
        i = j + 1;
    }
    return out;
}

// The path of `path` in one name space: each component named by `name_of(folder key, component,
// is folder)`, the whole paths of the folders `keeps(key, is folder)` picks kept in `folder_paths`.
// An entry of a folder whose path is kept costs its own name alone, whatever its depth; others are
// named from the root, as the first entry below a folder not named before is.
template <typename NameOf, typename Keeps>
std::string mapped_path(const std::string& path, bool is_directory,
                        std::unordered_map<std::string, std::string>& folder_paths, NameOf name_of, Keeps keeps)
{
    const LastPiece last = last_piece(path);
    if (!last.found)
        return "/";
    std::string out;
    const auto step = [&](const std::string& parent, const std::string& comp, bool folder) {
        out += "/" + name_of(parent, comp, folder);
        std::string key = parent.empty() ? comp : parent + "/" + comp;
        if (keeps(key, folder))
            folder_paths.try_emplace(key, out);
        return key;
    };
    const auto known = last.parent.empty() ? folder_paths.end() : folder_paths.find(last.parent);
    if (last.parent.empty() || known != folder_paths.end()) {
        if (!last.parent.empty())
            out = known->second;
        step(last.parent, last.name, last.trailing || is_directory);
        return out;
    }
    const std::vector<std::string> pieces = split_pieces(path);
    std::string parent;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (!pieces[i].empty())
            parent = step(parent, pieces[i], i + 1 < pieces.size() || is_directory);
    return out;
}

} // namespace

NamingHandler::NamingHandler(int level_) : level(level_)
{
}

bool NamingHandler::is_ascii(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

std::string NamingHandler::sanitize_filename(const std::string& filename, bool is_dir) const
{
    const auto [stem_raw, ext_raw] = split_ext(utf8::decode_lenient(filename));
    std::u32string stem = map_chars(stem_raw);
    std::u32string ext;
    if (!ext_raw.empty()) {
        const std::u32string body = map_chars(ext_raw.substr(1));
        if (!body.empty())
            ext = U"." + body;
    }
    if (level == 1) {
        stem = prefix(stem, 8);
        if (is_dir || ext.empty())
            return utf8::encode(stem);
        return utf8::encode(stem + U"." + prefix(ext.substr(1), 3));
    }
    const std::size_t limit = is_dir ? 31 : 30;
    if (stem.size() + ext.size() > limit) {
        if (ext.size() <= limit) {
            stem = prefix(stem, limit - ext.size());
        } else {
            // The extension alone fills the name: keep one stem character and
            // as much of the extension as still fits.
            stem = prefix(stem, 1);
            ext = prefix(ext, limit - stem.size());
        }
    }
    return utf8::encode(stem + ext);
}

std::string NamingHandler::generate_non_ascii_name(bool is_dir, const std::string& original_ext)
{
    const std::string kind = is_dir ? "DIR" : "FILE";
    const int n = non_ascii_counter[kind]++;
    std::string name = kind + utf8::encode(number(static_cast<unsigned long>(n), 3));
    if (!is_dir)
        name += original_ext;
    return name;
}

std::string NamingHandler::get_unique_name(const std::string& parent_path, const std::string& name, bool is_dir)
{
    const std::u32string name32 = utf8::decode_lenient(name);
    std::string own_ext;
    if (!is_dir)
        own_ext = utf8::encode(utf8::to_upper(split_ext(name32).second));

    std::string candidate = is_ascii(name) ? sanitize_filename(name, is_dir) : generate_non_ascii_name(is_dir, own_ext);
    auto& used = used_names[parent_path];
    if (!used.insert(candidate)) {
        const std::u32string base = utf8::decode_lenient(candidate);
        const auto [stem, ext] = split_ext(base);
        for (unsigned long n = 1;; ++n) {
            std::u32string next;
            if (level == 1)
                next = is_dir ? prefix(base, 6) + U"_" + number(n, 1) : prefix(stem, 6) + U"_" + number(n, 1) + ext;
            else
                next = is_dir ? prefix(base, 29) + U"_" + number(n, 2) : prefix(stem, 28) + U"_" + number(n, 2) + ext;
            candidate = utf8::encode(next);
            if (used.insert(candidate))
                break;
        }
    }
    return candidate;
}

std::string NamingHandler::get_iso_path(const std::string& rel_path, bool is_directory)
{
    return mapped_path(
        rel_path, is_directory, iso_folder_paths_,
        [this](const std::string& parent, const std::string& comp, bool folder) {
            return iso_component(parent, comp, folder);
        },
        [this](const std::string& key, bool) { return created_directories.count(key) > 0; });
}

std::string NamingHandler::iso_component(const std::string& parent, const std::string& comp, bool folder)
{
    const std::string current = parent.empty() ? comp : parent + "/" + comp;
    if (auto it = created_directories.find(current); it != created_directories.end())
        return it->second;
    std::string name = get_unique_name(parent, comp, folder);
    if (folder)
        created_directories[current] = name;
    return name;
}

void NamingHandler::record_created_directory(const std::string& original_path, const std::string& iso_path)
{
    const auto slash = iso_path.find_last_of('/');
    created_directories[original_path] = slash == std::string::npos ? iso_path : iso_path.substr(slash + 1);
    // The full paths below that folder may have changed with it.
    iso_folder_paths_.clear();
}

std::string NamingHandler::get_joliet_path(const std::string& path, bool is_directory)
{
    return mapped_path(
        path, is_directory, joliet_folder_paths_,
        [this](const std::string& parent, const std::string& comp, bool folder) {
            return joliet_component(parent, comp, folder);
        },
        [](const std::string&, bool folder) { return folder; });
}

std::string NamingHandler::joliet_component(const std::string& parent, const std::string& comp, bool folder)
{
    const std::string current = parent.empty() ? comp : parent + "/" + comp;
    if (folder)
        if (auto it = created_joliet_directories.find(current); it != created_joliet_directories.end())
            return it->second;
    std::u32string c32 = utf8::decode_lenient(comp);
    // Joliet names may not hold control characters nor * / : ; ? \ (a Linux name can).
    for (char32_t& ch : c32)
        if (ch < 0x20 || std::u32string_view(U"*/:;?\\").find(ch) != std::u32string_view::npos)
            ch = U'_';
    const bool folder_rule = folder || c32.find(U'.') == std::u32string::npos;
    const bool fits = utf8::utf16_units(c32) <= joliet_max;

    // How the component and its numbered variants are formed.
    std::u32string stem = c32;
    std::u32string ext;
    std::size_t max_stem = 60;
    if (!folder_rule) {
        const auto split = split_ext(c32);
        const std::size_t ext_units = utf8::utf16_units(split.second);
        if (ext_units + 2 <= joliet_max) {
            stem = split.first;
            ext = split.second;
            max_stem = joliet_max - std::min<std::size_t>(joliet_max, ext_units + 6);
        }
        // An extension too long to keep is shortened with the name, like a folder's.
    }
    if (fits)
        max_stem = utf8::utf16_units(stem);

    auto& used = used_joliet_names[parent];
    const std::u32string name = fits ? c32 : joliet_candidate(stem, ext, max_stem, 1);
    // Two entries of one folder never share a Joliet name: the library would take the
    // second as a further fragment of the first.
    std::string encoded = utf8::encode(name);
    for (unsigned long n = fits ? 1 : 2; !used.insert(encoded); ++n)
        encoded = utf8::encode(joliet_candidate(stem, ext, max_stem, n));
    if (folder)
        created_joliet_directories[current] = encoded;
    return encoded;
}

// A component too long for UDF keeps its start, "_1" and its extension (up to
// 16 characters), so that every entry below a folder finds the same folder name.
std::string NamingHandler::udf_name(const std::string& component)
{
    std::u32string name = utf8::decode_lenient(component);
    if (fits_udf(name))
        return component;
    std::u32string ext;
    if (const auto dot = name.find_last_of(U'.'); dot != std::u32string::npos && dot > 0 && name.size() - dot <= 16)
        ext = name.substr(dot);
    std::u32string stem = name.substr(0, name.size() - ext.size());
    while (!stem.empty() && !fits_udf(stem + U"_1" + ext))
        stem.pop_back();
    return utf8::encode(stem + U"_1" + ext);
}

std::string NamingHandler::udf_path(const std::string& image_path)
{
    std::string out;
    std::size_t start = 1;
    while (start <= image_path.size()) {
        std::size_t end = image_path.find('/', start);
        if (end == std::string::npos)
            end = image_path.size();
        out += "/" + udf_name(image_path.substr(start, end - start));
        start = end + 1;
    }
    return out.empty() ? "/" : out;
}

void NamingHandler::reset()
{
    used_names.clear();
    non_ascii_counter.clear();
    created_directories.clear();
    used_joliet_names.clear();
    created_joliet_directories.clear();
    iso_folder_paths_.clear();
    joliet_folder_paths_.clear();
}
