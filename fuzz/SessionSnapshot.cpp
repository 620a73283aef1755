#include "SessionSnapshot.h"

#include "EntryNames.h"
#include "ExtractedMetadata.h"
#include "ExtractionIncomplete.h"

#include <isolib/PyCdlib.h>
#include <isolib/Stream.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace {

constexpr std::uint64_t fnv_basis = 14695981039346656037ull;

std::uint64_t fnv1a(std::uint64_t hash, const unsigned char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

// A write-only stream that keeps the count and hash of what is written to it.
class HashingStream : public isolib::Stream {
public:
    size_t read(void*, size_t) override { return 0; }
    void write(const void* src, size_t len) override
    {
        hash = fnv1a(hash, static_cast<const unsigned char*>(src), len);
        count += len;
    }
    void seek(uint64_t) override {}
    uint64_t tell() const override { return count; }
    uint64_t size() const override { return count; }

    std::uint64_t hash = fnv_basis;
    std::uint64_t count = 0;
};

void read_from_image(ISOHandler& handler, const std::string& path, SessionEntry& entry)
{
    HashingStream out;
    try {
        handler.iso->get_file_from_iso_fp(out, entry_names::path_in(handler._name_space(), handler._raw_path(path)));
    } catch (const std::exception&) {
        return;
    }
    entry.size = out.count;
    entry.hash = out.hash;
}

void read_extracted(const std::string& local, SessionEntry& entry)
{
    struct stat st {};
    if (::lstat(local.c_str(), &st) != 0 || S_ISDIR(st.st_mode) != entry.is_dir)
        return;
    entry.extracted_mode = st.st_mode & 07777;
    if (entry.is_dir)
        return;
    std::ifstream in(local, std::ios::binary);
    std::uint64_t hash = fnv_basis, size = 0;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        hash = fnv1a(hash, reinterpret_cast<const unsigned char*>(buffer), static_cast<std::size_t>(in.gcount()));
        size += static_cast<std::uint64_t>(in.gcount());
    }
    entry.extracted_size = size;
    entry.extracted_hash = hash;
}

// Whether the image's records give the entry permissions; without them extraction keeps the mode
// the entry was created with and a save writes the editor's own.
bool permissions_recorded(ISOHandler& handler, const std::string& path)
{
    try {
        const auto rec = handler.iso->get_record(entry_names::path_in(handler._name_space(), handler._raw_path(path)));
        return ExtractedMetadata::of(rec).permissions.has_value();
    } catch (const std::exception&) {
        return false;
    }
}

void walk(ISOHandler& handler, const std::vector<IsoListingNode>& nodes, const std::string& dir,
          std::map<std::string, SessionEntry>& entries)
{
    for (const auto& n : nodes) {
        SessionEntry& entry = entries[n.path];
        entry.is_dir = n.is_dir;
        entry.permissions_recorded = permissions_recorded(handler, n.path);
        if (!n.is_dir)
            read_from_image(handler, n.path, entry);
        read_extracted(dir + n.path, entry);
        if (n.is_dir)
            walk(handler, n.children, dir, entries);
    }
}

// The saved copy's path of `path`: its own new name if the save renames it, else its folder's.
std::string saved_path(const std::string& path, const std::map<std::string, std::string>& renamed)
{
    if (const auto it = renamed.find(path); it != renamed.end())
        return it->second;
    const auto slash = path.find_last_of('/');
    if (slash == 0 || slash == std::string::npos)
        return path;
    return saved_path(path.substr(0, slash), renamed) + path.substr(slash);
}

std::string text(const std::optional<std::uint64_t>& v)
{
    return v ? std::to_string(*v) : std::string("none");
}

} // namespace

SessionSnapshot SessionSnapshot::take(ISOHandler& handler, const std::vector<IsoListingNode>& listing,
                                      const std::string& dir)
{
    SessionSnapshot snapshot;
    try {
        handler.extract_files("/", dir);
    } catch (const ExtractionIncomplete& incomplete) {
        snapshot.extraction_failures = incomplete.failed();
    } catch (const std::exception& e) {
        snapshot.extraction_failures.push_back(e.what());
    }
    walk(handler, listing, dir, snapshot.entries);
    return snapshot;
}

std::string SessionSnapshot::extraction_fault() const
{
    for (const auto& [path, e] : entries) {
        if (e.is_dir)
            continue;
        const std::string quoted = "'" + path + "'";
        const bool named = std::any_of(extraction_failures.begin(), extraction_failures.end(),
                                       [&](const std::string& f) { return f.find(quoted) != std::string::npos; });
        if (e.extracted_hash && (e.extracted_hash != e.hash || e.extracted_size != e.size))
            return "extraction wrote " + text(e.extracted_size) + " bytes for " + path + ", the image gives " +
                   text(e.size) + (e.extracted_size == e.size ? " other ones" : "");
        if (!e.extracted_hash && !named)
            return "extraction neither wrote nor named " + path;
    }
    return {};
}

std::string SessionSnapshot::difference_from(const SessionSnapshot& saved,
                                             const std::map<std::string, std::string>& renamed,
                                             bool compare_modes) const
{
    std::set<std::string> matched;
    for (const auto& [shown, e] : entries) {
        const std::string written = saved_path(shown, renamed);
        const std::string path = written == shown ? shown : shown + " (saved as " + written + ")";
        const auto it = saved.entries.find(written);
        if (it == saved.entries.end())
            return path + " is not in the saved copy";
        matched.insert(written);
        const SessionEntry& s = it->second;
        if (s.is_dir != e.is_dir)
            return path + " is a " + (e.is_dir ? "folder" : "file") + " in the image, not in the saved copy";
        if (e.hash && (s.size != e.size || s.hash != e.hash))
            return path + " holds " + text(e.size) + " bytes in the image and " + text(s.size) +
                   (s.size == e.size ? " other ones" : "") + " in the saved copy";
        if (compare_modes && e.permissions_recorded && e.extracted_mode && s.extracted_mode &&
            e.extracted_mode != s.extracted_mode)
            return path + " is extracted with mode " + std::to_string(*e.extracted_mode) + " from the image and " +
                   std::to_string(*s.extracted_mode) + " from the saved copy";
    }
    for (const auto& [path, s] : saved.entries)
        if (!matched.count(path))
            return path + " is in the saved copy only";
    return {};
}
