#include "ISOHandler.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include <isolib/Errors.h>
#include <isolib/PyCdlib.h>
#include <isolib/Record.h>

#include "EntriesEnd.h"
#include "EntryNames.h"
#include "FolderNames.h"
#include "ISOHandlerLog.h"
#include "Utf8.h"
#include "shell/Predefined.h"

#if TV_ENGINE_HAVE_PATCH
#include "PyCdlibPatch.h"
using EngineImage = Patch_PyCdlib;
#else
using EngineImage = isolib::PyCdlib;
#endif

using namespace entry_names;

namespace {

Logger& logger()
{
    return iso_handler_logger();
}

const char* const open_error_head = "Failed to open ISO file:\n\n";

// The most bytes a name may have on Linux file systems.
constexpr std::size_t long_name_bytes = 255;
const char* const open_error_hint =
    "\n\nPlease verify:\n- The file is a valid ISO image\n- You have read permissions\n- The file is not corrupted";

// Unicode white space as the trimming rule knows it (NUL is not white space).
bool is_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

} // namespace

ISOHandler::ISOHandler() : iso_level(ISO_LEVEL), naming_handler(iso_level)
{
    // The library object comes last, after every other field is set.
    iso = std::make_unique<EngineImage>();
}

ISOHandler::~ISOHandler() = default;

// What _raw_component read of the folder of its last slow look-up.
struct ISOHandler::LookedUpFolder {
    Space space;
    std::string raw_dir;
    isolib::Record dir; // the folder's record, so that another image's folder is never taken for it
    FolderNames names;
};

// The stored form of each leading part of the path _raw_path resolved last: the entries of a save or an
// extraction come folder by folder, so the next path mostly shares all but its last name with it.
struct ISOHandler::LookedUpPath {
    Space space;
    std::vector<std::string> shown;      // the path's names as shown
    std::string raw;                     // the path in stored form
    std::vector<std::size_t> ends;       // where the stored form of the first i + 1 names ends in `raw`
    std::vector<isolib::Record> records; // what the first i + 1 names lead to, so that a changed image is noticed
};

void ISOHandler::_forget_looked_up()
{
    looked_up_.reset();
    looked_up_path_.reset();
}

bool ISOHandler::is_opened() const
{
    return iso && iso->_initialized;
}

std::tuple<std::vector<IsoListingNode>, std::size_t, std::size_t> ISOHandler::open_iso(const std::string& file_path)
{
    // A failed open leaves the flags and the information as they were, so a
    // caller that still shows the earlier tree saves it as it was set up.
    const bool had_joliet = has_joliet, had_rr = has_rr, had_udf = has_udf, had_iso9660 = has_iso9660;
    IsoInfo had_info = iso_info;
    LeftOut had_left_out = left_out;
    try {
        _forget_looked_up();
        if (is_opened())
            iso->close();
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        released_ = false;
        iso->open(file_path);
        opened_path_ = file_path;
        has_joliet = iso->has_joliet();
        has_rr = iso->has_rock_ridge();
        has_udf = iso->has_udf();
        has_iso9660 = iso->has_iso9660();
        load_iso_info();
        left_out = {};
        hidden_entries_.reset();
        // The library reads the Joliet tree when it is first needed; shown through Joliet, an
        // image that cannot be read there is shown through its ISO 9660 names, or fails to open
        // where those could not be read either: it never opens empty. Read before the
        // look past the volume's end, which then finds the tree held rather than reading it apart.
        if (_name_space() == Space::joliet) {
            try {
                iso->_joliet_root();
            } catch (const isolib::PyCdlibInvalidISO&) {
                // Then the ISO 9660 names are shown, where that tree was read.
                if (forced_space || iso->iso9660_unreadable())
                    throw;
            }
        }
        outside_data = OutsideData::of(
            file_path, has_iso9660 ? std::uint64_t(iso->pvd->space_size) * iso->pvd->logical_block_size() : 0,
            [this] { return entries_end(*iso); });
        auto listing = _get_directory_contents("/");
        if (_name_space() == Space::rr)
            _note_root_attributes();
        const auto [files, folders] = _count_items(listing);
        if (left_out.refused > 0)
            logger().warning("Left out " + std::to_string(left_out.refused) + " entries with unusable names in " +
                             file_path);
        if (left_out.twins > 0)
            logger().warning("Left out " + std::to_string(left_out.twins) +
                             " second entries stored under a name already used in " + file_path);
        if (left_out.special > 0)
            logger().warning("Left out " + std::to_string(left_out.special) +
                             " symbolic links, device files, FIFOs or sockets in " + file_path);
        if (left_out.damaged > 0)
            logger().warning("Left out the entries after a damaged record in " + std::to_string(left_out.damaged) +
                             " folders of " + file_path);
        return {std::move(listing), files, folders};
    } catch (const std::exception& e) {
        // No image is held after a failed open: not the earlier one, nor half of the new one.
        if (is_opened()) {
            try {
                iso->close();
            } catch (const std::exception&) {
            }
        }
        has_joliet = had_joliet;
        has_rr = had_rr;
        has_udf = had_udf;
        has_iso9660 = had_iso9660;
        iso_info = std::move(had_info);
        left_out = std::move(had_left_out);
        outside_data = {};
        hidden_entries_.reset();
        _forget_looked_up();
        // A sound image of a kind not read, or a path that names no file, gets no hint that it might be damaged.
        const bool unsupported = dynamic_cast<const isolib::PyCdlibUnsupported*>(&e) != nullptr ||
                                 dynamic_cast<const isolib::PyCdlibNotAFile*>(&e) != nullptr;
        throw std::runtime_error(std::string(open_error_head) + e.what() + (unsupported ? "." : open_error_hint));
    }
}

entry_names::Space ISOHandler::_name_space() const
{
    if (forced_space)
        return *forced_space;
    return iso ? image_space(*iso) : Space::iso;
}

std::vector<IsoListingNode> ISOHandler::_get_directory_contents(const std::string& dir_path)
{
    try {
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        return _list_folder(dir_path, _raw_path(dir_path), _name_space());
    } catch (const std::exception& e) {
        logger().error("Error reading directory " + dir_path + ": " + e.what());
        return {};
    }
}

void ISOHandler::_note_refused(const std::string& shown_path)
{
    _note_named(left_out.refused, left_out.refused_names, shown_path);
}

void ISOHandler::_note_damaged(const std::string& shown_path, const std::string& damage)
{
    logger().warning("The folder " + shown_path + " holds " + damage + "; the entries after it are left out");
    _note_named(left_out.damaged, left_out.damaged_names, shown_path);
}

// One folder being listed: its names, how far the listing has come, what it has listed.
struct ISOHandler::ListedFolder {
    std::string dir_path;
    std::string raw_dir;
    std::optional<FolderNames> folder;
    std::string prefix, raw_prefix;
    std::size_t next = 0;
    std::vector<IsoListingNode> result;
    IsoListingNode waiting; // the subfolder whose own listing runs
    bool failed = false;
};

void ISOHandler::_open_listed_folder(std::vector<ListedFolder>& open, std::string dir_path, std::string raw_dir,
                                     Space space)
{
    ListedFolder& f = open.emplace_back();
    f.dir_path = std::move(dir_path);
    f.raw_dir = std::move(raw_dir);
    try {
        f.folder.emplace(*iso, space, f.raw_dir);
        f.result.reserve(f.folder->children().size());
        f.prefix = f.dir_path.empty() || f.dir_path.back() != '/' ? f.dir_path + "/" : f.dir_path;
        f.raw_prefix = f.raw_dir.back() == '/' ? f.raw_dir : f.raw_dir + "/";
        if (!f.folder->damage().empty())
            _note_damaged(shown_name(f.dir_path.empty() ? "/" : f.dir_path), f.folder->damage());
    } catch (const std::exception& e) {
        logger().error("Error reading directory " + f.dir_path + ": " + e.what());
        f.failed = true;
    }
}

std::vector<IsoListingNode> ISOHandler::_list_folder(const std::string& dir_path, const std::string& raw_dir,
                                                     Space space)
{
    // Depth first, each folder's entries in record order, from a list of the folders open on the
    // way down instead of one call per level: a tree thousands of levels deep needs no deep stack.
    std::vector<ListedFolder> open;
    _open_listed_folder(open, dir_path, raw_dir, space);
    while (true) {
        ListedFolder& f = open.back();
        std::string subfolder_raw;
        try {
            while (!f.failed && subfolder_raw.empty() && f.next < f.folder->children().size())
                subfolder_raw = _list_entry(f, f.folder->children()[f.next++]);
        } catch (const std::exception& e) {
            logger().error("Error reading directory " + f.dir_path + ": " + e.what());
            f.failed = true;
        }
        if (!f.failed && !subfolder_raw.empty()) {
            const std::string subfolder = f.waiting.path;
            _open_listed_folder(open, subfolder, std::move(subfolder_raw), space);
            continue;
        }
        std::vector<IsoListingNode> listed;
        if (!f.failed)
            listed = std::move(f.result);
        open.pop_back();
        if (open.empty())
            return listed;
        ListedFolder& parent = open.back();
        parent.waiting.children = std::move(listed);
        parent.result.push_back(std::move(parent.waiting));
    }
}

std::string ISOHandler::_list_entry(ListedFolder& f, const FolderNames::Child& child)
{
    const std::string& dir_path = f.dir_path;
    const std::string& prefix = f.prefix;
    const EntryName& entry = child.entry;
    switch (child.use) {
    case FolderNames::Use::unreadable:
        // One unreadable name costs that entry alone, never its siblings.
        logger().warning("Leaving out an entry of " + dir_path + " whose name cannot be read: " + child.error);
        _note_refused("'" + prefix + "' (a name that cannot be read)");
        return {};
    case FolderNames::Use::refused:
        logger().warning("Leaving out the entry " + shown_name(entry.name) + " of " + dir_path +
                         ": the name cannot be used");
        _note_refused(shown_name(prefix + entry.name));
        return {};
    case FolderNames::Use::duplicate:
        logger().warning("Leaving out an entry of " + dir_path + " stored under the name of another, " +
                         shown_name(entry.name) + ": no path reaches it");
        _note_named(left_out.twins, left_out.twin_names, shown_name(prefix + entry.name));
        return {};
    case FolderNames::Use::looped:
        logger().warning("Leaving out the folder " + shown_name(prefix + entry.name) +
                         ": its Rock Ridge child link leads to no folder that can be read, back to a folder "
                         "above, or to one shown elsewhere or named otherwise");
        _note_named(left_out.looped, left_out.looped_names, shown_name(prefix + entry.name));
        return {};
    case FolderNames::Use::no_folder:
        logger().warning("Leaving out " + shown_name(prefix + entry.name) +
                         ": its record says it is a folder, but no folder is stored there");
        _note_named(left_out.no_folder, left_out.no_folder_names, shown_name(prefix + entry.name));
        return {};
    case FolderNames::Use::circular:
        logger().warning("Leaving out the folder " + shown_name(prefix + entry.name) +
                         ": its record leads back to a folder above it, or lies too deep");
        _note_named(left_out.circular, left_out.circular_names, shown_name(prefix + entry.name));
        return {};
    case FolderNames::Use::special:
        ++left_out.special;
        logger().warning("Leaving out " + prefix + entry.name +
                         ": symbolic links, devices, FIFOs and sockets are not kept");
        return {};
    case FolderNames::Use::listed:
        break;
    }
    // Built once: every listed entry passes both checks.
    const std::string shown_path = shown_name(prefix + entry.name);
    if (child.kind == EntryKind::file && _note_unreadable(child.rec, shown_path))
        return {};
    _note_attributes(child.rec, shown_path);
    if (entry.latin1) {
        logger().warning("The name of " + prefix + entry.name + " is not UTF-8; read as ISO 8859-1");
        if (entry.name.size() > long_name_bytes)
            _note_named(left_out.lengthened, left_out.lengthened_names, shown_name(prefix + entry.name));
    }
    if (!child.decoded.empty())
        logger().warning("Listing " + shown_name(entry.latin1 ? child.decoded : entry.stored()) + " of " + dir_path +
                         " as " + shown_name(entry.name) + ": another entry there is named " +
                         shown_name(child.decoded));
    IsoListingNode node(prefix, entry.name, child.kind == EntryKind::folder);
    if (node.is_dir) {
        f.waiting = std::move(node);
        return f.raw_prefix + entry.stored();
    }
    f.result.push_back(std::move(node));
    return {};
}

std::string ISOHandler::_raw_path(const std::string& path) const
{
    const Space space = _name_space();
    std::vector<std::string_view> shown;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            shown.push_back(std::string_view(path).substr(start, end - start));
        start = end + 1;
    }
    if (shown.empty())
        return "/";
    // The part shared with the path resolved last is taken as it was, so that an entry deep in the
    // tree costs a look-up of its own name, not one per level.
    if (!looked_up_path_ || looked_up_path_->space != space)
        looked_up_path_ = std::make_unique<LookedUpPath>(LookedUpPath{space, {}, "/", {}, {}});
    LookedUpPath& last = *looked_up_path_;
    std::size_t kept = 0;
    while (kept < shown.size() && kept < last.shown.size() && shown[kept] == last.shown[kept])
        ++kept;
    try {
        if (kept > 0 &&
            !(iso->get_record(path_in(space, last.raw.substr(0, last.ends[kept - 1]))) == last.records[kept - 1]))
            kept = 0;
    } catch (const std::exception&) {
        kept = 0;
    }
    last.shown.resize(kept);
    last.ends.resize(kept);
    last.records.resize(kept);
    last.raw.resize(kept > 0 ? last.ends[kept - 1] : 1);
    for (std::size_t i = kept; i < shown.size(); ++i) {
        const std::string parent = last.raw;
        std::string stored = _raw_component(parent, std::string(shown[i]), space);
        if (last.raw.back() != '/')
            last.raw += '/';
        last.raw += stored;
        isolib::Record found;
        try {
            found = iso->get_record(path_in(space, last.raw));
        } catch (const std::exception&) {
            // A name reached through its folder's listing alone: the next path resolves it again.
        }
        last.shown.emplace_back(shown[i]);
        last.ends.push_back(last.raw.size());
        last.records.push_back(found);
    }
    return last.raw;
}

std::string ISOHandler::_raw_component(const std::string& raw_parent, const std::string& name, Space space) const
{
    // Most names are stored as shown: one look-up, checked. The child found under its
    // shown name itself is the one that keeps that name in the listing (FolderNames).
    try {
        const std::string joined = (raw_parent.back() == '/' ? raw_parent : raw_parent + "/") + name;
        if (const isolib::Record rec = iso->get_record(path_in(space, joined));
            rec && entry_kind(rec) != EntryKind::special) {
            const EntryName found = entry_name(rec, space);
            if (found.name == name && found.raw.empty())
                return name;
        }
    } catch (const std::exception&) {
    }
    // Else the folder's names, kept for the next look-up: an extraction asks for
    // each file of a folder in turn.
    const isolib::Record dir = iso->get_record(path_in(space, raw_parent));
    if (!looked_up_ || looked_up_->space != space || looked_up_->raw_dir != raw_parent || !(looked_up_->dir == dir))
        looked_up_ = std::make_unique<LookedUpFolder>(
            LookedUpFolder{space, raw_parent, dir, FolderNames(*iso, space, raw_parent)});
    if (const FolderNames::Child* child = looked_up_->names.find(name))
        return child->entry.stored();
    throw isolib::PyCdlibInvalidInput("Could not find path");
}

std::pair<std::size_t, std::size_t> ISOHandler::_count_items(const std::vector<IsoListingNode>& items)
{
    std::size_t files = 0;
    std::size_t folders = 0;
    for (const auto& item : items) {
        if (item.is_dir) {
            ++folders;
            const auto [f, d] = _count_items(item.children);
            files += f;
            folders += d;
        } else {
            ++files;
        }
    }
    return {files, folders};
}

IsoInfo* ISOHandler::load_iso_info()
{
    if (!iso)
        return nullptr;
    try {
        const isolib::VolumeDescriptor* pvd = iso->pvd.get();
        if (!pvd)
            throw std::runtime_error("The image has no primary volume descriptor");
        IsoInfo fresh = iso_info;
        fresh.system_identifier = _safe_decode(pvd->system_identifier);
        fresh.volume_identifier = _safe_decode(pvd->volume_identifier);
        fresh.volume_set_identifier = _safe_decode(pvd->volume_set_identifier);
        fresh.publisher_identifier = _safe_decode(pvd->publisher_identifier.text);
        fresh.preparer_identifier = _safe_decode(pvd->preparer_identifier.text);
        fresh.application_identifier = _safe_decode(pvd->application_identifier.text);
        fresh.space_size = pvd->space_size;
        fresh.logical_block_size = pvd->logical_block_size();
        fresh.has_rock_ridge = has_rr;
        fresh.has_joliet = has_joliet;
        fresh.has_udf = has_udf;
        fresh.has_iso9660 = iso->has_iso9660();
        // A UDF-only image names its volume in the UDF logical volume descriptor.
        if (!fresh.has_iso9660)
            fresh.volume_identifier = _safe_decode(iso->udf_volume_identifier());
        iso_info = std::move(fresh);
        return &iso_info;
    } catch (const std::exception& e) {
        logger().error(std::string("Failed to load ISO info: ") + e.what());
        return nullptr;
    }
}

std::string ISOHandler::_safe_decode(std::string_view data)
{
    try {
        const std::u32string text = utf8::decode(data);
        std::size_t begin = 0;
        std::size_t end = text.size();
        while (begin < end && is_space(text[begin]))
            ++begin;
        while (end > begin && is_space(text[end - 1]))
            --end;
        return utf8::encode(std::u32string_view(text).substr(begin, end - begin));
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<IsoRecordInfo> ISOHandler::_get_record(const std::string& path)
{
    try {
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        const isolib::Record rec = iso->get_record(path_in(_name_space(), _raw_path(path)));
        if (!rec)
            throw std::runtime_error("no record");
        return IsoRecordInfo{rec.is_dir(), entry_kind(rec) == EntryKind::special, rec.get_data_length()};
    } catch (const std::exception& e) {
        logger().error("Failed to get record for path " + path + ": " + e.what());
        return std::nullopt;
    }
}

void ISOHandler::set_iso_formats(const std::vector<ISOType>& formats)
{
    iso_formats = formats;
    auto holds = [&](ISOType t) { return std::find(formats.begin(), formats.end(), t) != formats.end(); };
    has_joliet = holds(ISOType::JOLIET);
    has_rr = holds(ISOType::ROCK_RIDGE);
    has_udf = holds(ISOType::UDF);
    iso_info.has_joliet = has_joliet;
    iso_info.has_udf = has_udf;
    iso_info.has_rock_ridge = has_rr;
}

void ISOHandler::update_iso_formats()
{
    std::vector<ISOType> formats;
    if (has_joliet)
        formats.push_back(ISOType::JOLIET);
    if (has_udf)
        formats.push_back(ISOType::UDF);
    if (has_rr)
        formats.push_back(ISOType::ROCK_RIDGE);
    if (has_iso9660)
        formats.push_back(ISOType::ISO9660);
    iso_formats = std::move(formats);
}

void ISOHandler::set_iso_info(const IsoInfoUpdate& info_dict)
{
    iso_info.merge(info_dict);
}
void ISOHandler::set_iso_info(const IsoInfo& info_dict)
{
    iso_info.merge(info_dict.items());
}
IsoInfo& ISOHandler::get_iso_info()
{
    return iso_info;
}
const IsoInfo& ISOHandler::get_iso_info() const
{
    return iso_info;
}
