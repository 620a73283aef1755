/*
 * Finds a folder's child by a derived name, either by scanning or through a sorted table of key
 * hashes and child positions. The choice depends on the folder's size and on whether that size
 * held since the last look-up with the same key. Scan, table build and final check all derive
 * names through key_of, so they agree on what matches. The mutex guards the tables; small folders
 * are scanned without it.
 */
#include "FolderNameIndex.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "isolib/LookupSteps.h"
#include "isolib/Utils.h"

namespace isolib {

namespace {

uint32_t hash_of(const std::string& s)
{
    return uint32_t(std::hash<std::string_view>{}(s));
}

} // namespace

void FolderNameIndex::forget(const DirectoryRecord* dir)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Tables are keyed by the folder's address, so one left behind could be met by another folder
    // later placed there.
    for (Key key : {Key::without_version, Key::plain_ident, Key::shown_name})
        folders_.erase({dir, key});
}

std::string FolderNameIndex::without_version(const std::string& ident)
{
    // Without a ';' the whole identifier is kept. "README.;1" gives "README", "A.B;1" gives "A.B".
    std::string s = ident.substr(0, ident.find(';'));
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

bool FolderNameIndex::key_of(const DirectoryRecord& rec, Key key, std::string& out)
{
    if (rec.is_dot() || rec.is_dotdot())
        return false;
    switch (key) {
    case Key::without_version:
        out = without_version(rec.file_ident);
        return true;
    case Key::plain_ident:
        if (rec.rock_ridge)
            return false;
        out = rec.file_ident;
        return true;
    case Key::shown_name:
        if (rec.rock_ridge)
            return false;
        out = utils::identifier_name(rec.file_ident, rec.isdir);
        return true;
    }
    return false;
}

DirectoryRecord* FolderNameIndex::scan(const DirectoryRecord& dir, Key key, const std::string& name)
{
    std::string k;
    for (const auto& c : dir.children) {
        ++lookup_steps;
        if (key_of(*c, key, k) && k == name)
            return c.get();
    }
    return nullptr;
}

void FolderNameIndex::build(const DirectoryRecord& dir, Key key, Entries& entries)
{
    entries.by_hash.clear();
    std::string k;
    for (size_t i = 0; i < dir.children.size(); ++i) {
        ++lookup_steps;
        if (key_of(*dir.children[i], key, k))
            entries.by_hash.emplace_back(hash_of(k), uint32_t(i));
    }
    // Stable, so that of equal keys the first in the folder's order comes first.
    std::stable_sort(entries.by_hash.begin(), entries.by_hash.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    entries.by_hash.shrink_to_fit();
    entries.built = true;
}

DirectoryRecord* FolderNameIndex::find(const DirectoryRecord& dir, Key key, const std::string& name)
{
    const size_t size = dir.children.size();
    if (size < scanned_below)
        return scan(dir, key, name);
    std::lock_guard<std::mutex> lock(mutex_);
    Entries& entries = folders_[{&dir, key}];
    // Stored positions fit only unchanged children, and a new size shows that they changed. With
    // 100 children the first look-up scans, the second builds the table and the third uses it; a
    // 101st child starts this over.
    if (entries.size_seen != size || !entries.built) {
        // A folder that grew since its last look-up may still be filling up: scanned, not indexed.
        const bool steady = entries.size_seen == size;
        entries.size_seen = size;
        if (!steady) {
            entries.built = false;
            entries.by_hash = {};
            return scan(dir, key, name);
        }
        build(dir, key, entries);
    }
    ++lookup_steps;
    const uint32_t h = hash_of(name);
    auto it = std::lower_bound(entries.by_hash.begin(), entries.by_hash.end(), h,
                               [](const auto& e, uint32_t v) { return e.first < v; });
    std::string k;
    // Different names can share a 32-bit hash, so each candidate's key is derived again and
    // compared in full.
    for (; it != entries.by_hash.end() && it->first == h; ++it) {
        ++lookup_steps;
        DirectoryRecord* c = dir.children[it->second].get();
        if (key_of(*c, key, k) && k == name)
            return c;
    }
    return nullptr;
}

} // namespace isolib
