#include "ISOHandler.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include <isolib/Errors.h>
#include <isolib/PyCdlib.h>
#include <isolib/Record.h>
#include <isolib/RockRidge.h>
#include <isolib/UDFFileEntry.h>

#include "LocalFileOutput.h"
#include "StopCheckingStream.h"
#include "Utf8.h"
#include "shell/Logger.h"
#include "shell/Predefined.h"

#if TV_ENGINE_HAVE_PATCH
#include "PyCdlibPatch.h"
using EngineImage = Patch_PyCdlib;
#else
using EngineImage = isolib::PyCdlib;
#endif

namespace fs = std::filesystem;

namespace {

// A name beside `target` that no entry of the image and no earlier part file holds.
fs::path unique_part_path(const fs::path& target)
{
    static std::atomic<unsigned long> counter{0};
    const std::string base = "." + target.filename().string() + "." + std::to_string(::getpid()) + ".";
    for (;;) {
        fs::path candidate = target.parent_path() / (base + std::to_string(counter++) + ".tvpart");
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec)))
            return candidate;
    }
}

Logger& logger()
{
    static Logger& log = get_logger("ISOHandler");
    return log;
}

const char* const open_error_head = "Failed to open ISO file:\n\n";
const char* const open_error_hint =
    "\n\nPlease verify:\n- The file is a valid ISO image\n- You have read permissions\n- The file is not corrupted";

std::string replace_backslashes(std::string s)
{
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// Image path for the adds: "\" to "/", a leading "/" when missing; nothing else.
std::string normalise_add_image_path(const std::string& path)
{
    std::string p = replace_backslashes(path);
    if (p.empty() || p.front() != '/')
        p.insert(p.begin(), '/');
    return p;
}

// Image path for extraction: "\" to "/", empty components dropped, one leading "/".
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

// Lexical normalisation of a local path: repeated and trailing separators and
// "." removed, "x/.." folded; "" becomes ".".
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

// True when a decoded name could address another entry or leave the target
// folder: empty, ".", "..", a separator, NUL, or (Windows) a drive prefix.
// A backslash counts everywhere, since every engine path turns it into "/".
bool is_unsafe_name(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return true;
    // A plain loop: this runs for every listed entry.
    for (const char c : name)
        if (c == '/' || c == '\\' || c == '\0')
            return true;
#if defined(TV_OS_WINDOWS)
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return true;
#endif
    return false;
}

std::string shown_name(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out + "'";
}

enum class Space { udf, joliet, rr, iso };

isolib::PathArg path_in(Space space, const std::string& path)
{
    switch (space) {
    case Space::udf:
        return isolib::udf_path(path);
    case Space::joliet:
        return isolib::joliet_path(path);
    case Space::rr:
        return isolib::rr_path(path);
    case Space::iso:
        break;
    }
    return isolib::iso_path(path);
}

// The entry's name by the listing rule; strict decoding throws.
std::string decode_name(const isolib::Record& rec, bool udf, bool joliet, bool rr)
{
    if (udf && rec.udf && rec.udf->file_ident && !rec.udf->file_ident->text.empty()) {
        // The library hands UDF identifiers over already converted to UTF-8.
        const std::string text = rec.file_identifier();
        if (!utf8::is_valid(text))
            throw std::invalid_argument("UDF file identifier is not valid text");
        return text;
    }
    if (joliet) {
        // The stored bytes as they are, without a copy (dot and dotdot never get here by name).
        if (rec.dr && !rec.dr->is_dot() && !rec.dr->is_dotdot())
            return utf8::from_utf16be(rec.dr->file_ident);
        return utf8::from_utf16be(rec.file_identifier());
    }
    if (rr) {
        if (const isolib::RockRidge* info = rec.rock_ridge(); info && info->has_nm) {
            const std::string name = info->name();
            if (!utf8::is_valid(name))
                throw std::invalid_argument("Rock Ridge name is not valid UTF-8");
            return name;
        }
    }
    const std::string id = rec.file_identifier();
    if (!utf8::is_valid(id))
        throw std::invalid_argument("file identifier is not valid UTF-8");
    return id;
}

// Unicode white space as the trimming rule knows it (NUL is not white space).
bool is_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Whether `p` is a symbolic link itself (its target not consulted).
bool is_symlink_path(const fs::path& p)
{
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(p, ec));
}

void refuse_symlink(const fs::path& p)
{
    if (is_symlink_path(p))
        throw std::runtime_error("Refusing to write through a symbolic link: " + p.string());
}

// UCS-2 form of an identifier for the Joliet descriptor: cut to `length` bytes
// at a character boundary, padded with UCS-2 spaces.
std::string pad_ucs2_identifier(const std::string& text, std::size_t length)
{
    std::string out;
    for (char32_t c : utf8::decode_lenient(text)) {
        const std::string unit = utf8::to_utf16be(utf8::encode(c));
        if (out.size() + unit.size() > length)
            break;
        out += unit;
    }
    while (out.size() + 2 <= length)
        out += std::string("\0 ", 2);
    if (out.size() < length)
        out.push_back('\0');
    return out;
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

// ---- adding and writing ----

ISOHandler::AddNames ISOHandler::_add_names(const std::string& iso_path, bool is_dir)
{
    const std::string image_path = normalise_add_image_path(iso_path);
    AddNames names;
    names.iso9660 = naming_handler.get_iso_path(image_path, is_dir);
    if (has_joliet)
        names.joliet = naming_handler.get_joliet_path(image_path, is_dir);
    if (has_udf)
        names.udf = image_path;
    if (has_rr) {
        names.rr_name = last_component(image_path);
        std::string parent = image_path.substr(0, image_path.find_last_of('/'));
        while (!parent.empty() && parent.back() == '/')
            parent.pop_back();
        if (!parent.empty() && parent != "/")
            _ensure_rr_parent_exists(parent);
    }
    return names;
}

void ISOHandler::add_directory(const std::string& full_dir_path, const std::string& iso_path)
{
    const std::string local = normalise_local_path(full_dir_path);
    try {
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        const AddNames names = _add_names(iso_path, true);
        iso->add_directory(names.iso9660, names.joliet, names.rr_name, names.udf);
    } catch (const std::exception& e) {
        logger().error("Add folder " + local + " failed: " + e.what());
        throw;
    }
}

void ISOHandler::add_file(const std::string& full_file_path, const std::string& iso_path)
{
    const std::string local = normalise_local_path(full_file_path);
    try {
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        const AddNames names = _add_names(iso_path, false);
        iso->add_file(local, names.iso9660, names.joliet, names.rr_name, names.udf);
    } catch (const std::exception& e) {
        throw std::runtime_error("Failed to add file " + local + ":\n\n" + e.what() +
                                 "\n\nPlease check:\n- Source file exists and is readable\n- Target path is "
                                 "valid\n- Sufficient disk space available");
    }
}

void ISOHandler::_ensure_rr_parent_exists(const std::string& parent_path)
{
    try {
        std::string ancestor;
        std::size_t start = 0;
        while (start <= parent_path.size()) {
            auto end = parent_path.find('/', start);
            if (end == std::string::npos)
                end = parent_path.size();
            if (end > start) {
                const std::string component = parent_path.substr(start, end - start);
                ancestor += "/" + component;
                const std::string iso9660_path = naming_handler.get_iso_path(ancestor, true);
                bool present = false;
                try {
                    iso->get_record(isolib::iso_path(iso9660_path));
                    present = true;
                } catch (...) {
                    present = false; // any failed look-up counts as absence
                }
                if (!present)
                    iso->add_directory(iso9660_path, std::nullopt, component, std::nullopt);
            }
            start = end + 1;
        }
    } catch (const std::exception& e) {
        logger().error(std::string("确保 RR 父目录存在时失败: ") + e.what());
        throw;
    }
}

std::string ISOHandler::_pad_identifier(const std::string& text, std::size_t length)
{
    // Cut at a character boundary so that no partial UTF-8 sequence is written.
    std::string out(utf8::cut_at_boundary(text, length));
    out.resize(length, ' ');
    return out;
}

void ISOHandler::_apply_iso_info()
{
    naming_handler.reset();
    if (!iso || !iso->pvd)
        throw std::runtime_error("No image is started to take the identifiers");
    // What the user typed is what every name space shows: the Joliet (and the
    // ISO 9660:1999) descriptors carry the same identifiers; the UDF writer takes
    // its volume identifier from the primary descriptor.
    if (!iso_info.volume_identifier.empty()) {
        const std::string padded = _pad_identifier(iso_info.volume_identifier, 32);
        iso->pvd->volume_identifier = padded;
        if (iso->enhanced_vd)
            iso->enhanced_vd->volume_identifier = padded;
        if (iso->joliet_vd)
            iso->joliet_vd->volume_identifier = pad_ucs2_identifier(iso_info.volume_identifier, 32);
    }
    if (!iso_info.publisher_identifier.empty()) {
        const std::string padded = _pad_identifier(iso_info.publisher_identifier, 128);
        iso->pvd->publisher_identifier.text = padded;
        if (iso->enhanced_vd)
            iso->enhanced_vd->publisher_identifier.text = padded;
        if (iso->joliet_vd)
            iso->joliet_vd->publisher_identifier.text = pad_ucs2_identifier(iso_info.publisher_identifier, 128);
    }
}

void ISOHandler::add_files_and_directories(const SaveTreeNode& tree_data)
{
    struct Walker {
        ISOHandler& h;
        void process_node(const SaveTreeNode& node)
        {
            if (node.type == "folder") {
                h.add_directory(node.path, node.iso_path);
                for (const auto& child : node.children)
                    process_node(child);
            } else {
                h.add_file(node.path, node.iso_path);
            }
        }
    } walker{*this};
    for (const auto& child : tree_data.children)
        walker.process_node(child);
}

void ISOHandler::save_iso(const std::string& output_file, const SaveTreeNode& tree_data)
{
    try {
        if (output_file.empty())
            throw std::invalid_argument("Invalid output file path");
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        iso->new_(ISO_LEVEL, has_rr ? isolib::OptStr("1.09") : std::nullopt,
                  has_joliet ? std::optional<int>(3) : std::nullopt, has_udf ? isolib::OptStr("2.60") : std::nullopt);
        _apply_iso_info();
        add_files_and_directories(tree_data);
        iso->write(output_file);
        iso->close();
    } catch (const std::exception& e) {
        logger().error(std::string("Failed to save ISO: ") + e.what());
        throw;
    }
}

void ISOHandler::save_editing_iso(const std::string& output_file)
{
    try {
        if (output_file.empty())
            throw std::invalid_argument("Invalid output file path");
        _apply_iso_info();
        iso->write(output_file);
        iso->close();
    } catch (const std::exception& e) {
        logger().error(std::string("Failed to save ISO: ") + e.what());
        throw;
    }
}

void ISOHandler::close()
{
    if (!iso)
        return;
    if (iso->_initialized)
        iso->close();
    iso.reset();
}

// ---- extraction ----

namespace {

// The name space the held image offers, asked anew each time.
Space library_space(isolib::PyCdlib& image)
{
    if (image.has_udf())
        return Space::udf;
    if (image.has_joliet())
        return Space::joliet;
    if (image.has_rock_ridge())
        return Space::rr;
    return Space::iso;
}

} // namespace

void ISOHandler::extract_files(const std::vector<std::string>& source_paths, const std::string& target_dir,
                               std::string_view, const std::atomic<bool>* stop)
{
    try {
        for (const auto& path : source_paths)
            extract_to(path, target_dir, stop);
    } catch (const isolib::PyCdlibStopped&) {
        throw; // a stop is no failure
    } catch (const std::exception& e) {
        logger().error(std::string("Extract failed: ") + e.what());
        throw;
    }
}

void ISOHandler::extract_to(const std::string& source_path, const std::string& target_path,
                            const std::atomic<bool>* stop)
{
    try {
        StopCheckingStream::check(stop);
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        const std::string image_path = normalise_extract_image_path(source_path);
        const std::string local_path = normalise_local_path(target_path);
        isolib::Record rec;
        try {
            rec = iso->get_record(path_in(library_space(*iso), image_path));
        } catch (const isolib::PyCdlibInvalidInput&) {
            rec = {};
        }
        if (!rec)
            throw std::runtime_error("Source path not found: " + image_path);
        if (rec.is_dir())
            extract_directory(image_path, local_path, stop);
        else
            extract_file(image_path, local_path, stop);
    } catch (const isolib::PyCdlibStopped&) {
        throw;
    } catch (const std::exception& e) {
        logger().error(std::string("Extract failed: ") + e.what());
        throw;
    }
}

void ISOHandler::extract_file(const std::string& iso_path, const std::string& target_path,
                              const std::atomic<bool>* stop)
{
    try {
        StopCheckingStream::check(stop);
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        const fs::path target(target_path);
        refuse_symlink(target);
        if (target.has_parent_path())
            fs::create_directories(target.parent_path());
        // The copy goes to a part file beside the target and replaces it only when whole, so a
        // stopped or failed read-out never leaves a cut-off file or destroys one the user had.
        const fs::path part = unique_part_path(target);
        try {
            LocalFileOutput out(part);
            StopCheckingStream checked(out, stop);
            iso->get_file_from_iso_fp(checked, path_in(library_space(*iso), iso_path));
            out.close();
            fs::rename(part, target);
        } catch (...) {
            std::error_code ec;
            fs::remove(part, ec);
            throw;
        }
    } catch (const isolib::PyCdlibStopped&) {
        logger().info("Extraction stopped; removed the partial file " + target_path);
        throw;
    } catch (const std::exception& e) {
        logger().error(std::string("Extract file failed: ") + e.what());
        throw;
    }
}

void ISOHandler::extract_directory(const std::string& iso_path, const std::string& target_path,
                                   const std::atomic<bool>* stop)
{
    try {
        StopCheckingStream::check(stop);
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        const fs::path target(target_path);
        refuse_symlink(target);
        fs::create_directories(target);
        for (const isolib::Record& rec : iso->list_children(path_in(library_space(*iso), iso_path))) {
            StopCheckingStream::check(stop);
            if (!rec || rec.is_dot() || rec.is_dotdot())
                continue;
            const std::string name = decode_name(rec, iso->has_udf(), iso->has_joliet(), iso->has_rock_ridge());
            if (is_unsafe_name(name)) {
                ++skipped_unsafe_entries;
                logger().warning("Skipping entry with unsafe name " + shown_name(name) + " in " + iso_path);
                continue;
            }
            if (!rec.is_dir() && rec.is_symlink()) {
                // A link has no data, and extraction never creates links.
                logger().warning("Skipping symbolic link " + iso_path + (iso_path == "/" ? "" : "/") + name);
                continue;
            }
            // `name` is one plain component, so the joined path stays inside `target`.
            const fs::path child_local = target / fs::path(name);
            refuse_symlink(child_local);
            const std::string child_image = (iso_path == "/" ? "/" : iso_path + "/") + name;
            if (rec.is_dir())
                extract_directory(child_image, child_local.string(), stop);
            else
                extract_file(child_image, child_local.string(), stop);
        }
    } catch (const isolib::PyCdlibStopped&) {
        throw;
    } catch (const std::exception& e) {
        logger().error(std::string("Extract failed: ") + e.what());
        throw;
    }
}

std::pair<bool, std::vector<std::string>> ISOHandler::check_conflicts(const std::vector<std::string>& source_paths,
                                                                      const std::string& target_dir)
{
    try {
        std::vector<std::string> conflicts;
        for (const auto& source : source_paths) {
            const std::string image_path = normalise_extract_image_path(source);
            const auto rec = _get_record(image_path);
            if (!rec)
                continue;
            const std::string name = last_component(image_path);
            if (is_unsafe_name(name))
                continue;
            const fs::path local = fs::path(target_dir) / name;
            if (rec->is_dir) {
                auto below = _check_directory_conflicts(image_path, local.string());
                conflicts.insert(conflicts.end(), below.begin(), below.end());
            } else {
                std::error_code ec;
                if (fs::exists(fs::symlink_status(local, ec)))
                    conflicts.push_back(local.string());
            }
        }
        return {!conflicts.empty(), conflicts};
    } catch (const std::exception& e) {
        logger().error(std::string("Failed to check conflicts: ") + e.what());
        throw;
    }
}

std::vector<std::string> ISOHandler::_check_directory_conflicts(const std::string& iso_path,
                                                                const std::string& target_path)
{
    std::vector<std::string> conflicts;
    try {
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        const Space space = has_udf ? Space::udf : has_joliet ? Space::joliet : has_rr ? Space::rr : Space::iso;
        for (const isolib::Record& rec : iso->list_children(path_in(space, iso_path))) {
            if (!rec || rec.is_dot() || rec.is_dotdot())
                continue;
            const std::string name = decode_name(rec, has_udf, has_joliet, has_rr);
            if (is_unsafe_name(name))
                continue;
            const fs::path local = fs::path(target_path) / name;
            const std::string child_image = (iso_path == "/" ? "/" : iso_path + "/") + name;
            if (rec.is_dir()) {
                auto below = _check_directory_conflicts(child_image, local.string());
                conflicts.insert(conflicts.end(), below.begin(), below.end());
            } else {
                std::error_code ec;
                if (fs::exists(fs::symlink_status(local, ec)))
                    conflicts.push_back(local.string());
            }
        }
    } catch (const std::exception& e) {
        logger().error(std::string("Failed to check directory conflicts: ") + e.what());
    }
    return conflicts;
}
