#include "ISOHandler.h"

#include <algorithm>
#include <stdexcept>

#include <isolib/Errors.h>
#include <isolib/PyCdlib.h>
#include <isolib/Record.h>

#include "EntryNames.h"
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

bool ISOHandler::is_opened() const
{
    return iso && iso->_initialized;
}

std::tuple<std::vector<IsoListingNode>, std::size_t, std::size_t> ISOHandler::open_iso(const std::string& file_path)
{
    try {
        if (is_opened())
            iso->close();
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        iso->open(file_path);
        has_joliet = iso->has_joliet();
        has_rr = iso->has_rock_ridge();
        has_udf = iso->has_udf();
        load_iso_info();
        skipped_unsafe_entries = 0;
        auto listing = _get_directory_contents("/");
        const auto [files, folders] = _count_items(listing);
        if (skipped_unsafe_entries > 0)
            logger().warning("Skipped " + std::to_string(skipped_unsafe_entries) + " entries with unsafe names in " +
                             file_path);
        return {std::move(listing), files, folders};
    } catch (const std::exception& e) {
        // Nothing of an earlier image may outlive a failed open.
        if (is_opened()) {
            try {
                iso->close();
            } catch (const std::exception&) {
            }
        }
        has_joliet = has_rr = has_udf = false;
        iso_info = IsoInfo{};
        iso_formats = {ISOType::ISO9660};
        throw std::runtime_error(std::string(open_error_head) + e.what() + open_error_hint);
    }
}

std::vector<IsoListingNode> ISOHandler::_get_directory_contents(const std::string& dir_path)
{
    try {
        const Space space = has_udf ? Space::udf : has_joliet ? Space::joliet : has_rr ? Space::rr : Space::iso;
        const std::vector<isolib::Record> children = iso->list_children(path_in(space, dir_path));
        std::vector<IsoListingNode> result;
        result.reserve(children.size());
        for (const isolib::Record& rec : children) {
            if (!rec || rec.is_dot() || rec.is_dotdot())
                continue;
            std::string name = decode_name(rec, has_udf, has_joliet, has_rr);
            if (is_unsafe_name(name)) {
                ++skipped_unsafe_entries;
                logger().warning("Skipping entry with unsafe name " + shown_name(name) + " in " + dir_path);
                continue;
            }
            IsoListingNode node;
            node.is_dir = rec.is_dir();
            // Built in place: one allocation per listed entry.
            const bool needs_slash = dir_path.empty() || dir_path.back() != '/';
            node.path.reserve(dir_path.size() + (needs_slash ? 1 : 0) + name.size());
            node.path.append(dir_path);
            if (needs_slash)
                node.path.push_back('/');
            node.path.append(name);
            node.name = std::move(name);
            if (node.is_dir)
                node.children = _get_directory_contents(node.path);
            result.push_back(std::move(node));
        }
        return result;
    } catch (const std::exception& e) {
        logger().error("Error reading directory " + dir_path + ": " + e.what());
        return {};
    }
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
        fresh.has_iso9660 = true;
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
        const Space space = has_udf ? Space::udf : has_joliet ? Space::joliet : has_rr ? Space::rr : Space::iso;
        const isolib::Record rec = iso->get_record(path_in(space, path));
        if (!rec)
            throw std::runtime_error("no record");
        return IsoRecordInfo{rec.is_dir(), rec.is_symlink(), rec.get_data_length()};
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
