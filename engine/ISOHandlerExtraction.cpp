#include "ISOHandler.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>

#include <isolib/Errors.h>
#include <isolib/PyCdlib.h>
#include <isolib/Record.h>

#include "EntryNames.h"
#include "ExtractedMetadata.h"
#include "ExtractionIncomplete.h"
#include "FolderNames.h"
#include "ISOHandlerLog.h"
#include "ImagePaths.h"
#include "LocalFileOutput.h"
#include "LocalWriteFailure.h"
#include "StopCheckingStream.h"

namespace fs = std::filesystem;
using namespace entry_names;
using namespace image_paths;

namespace {

Logger& logger()
{
    return iso_handler_logger();
}

// A short name beside `target` that no entry of the image and no earlier part
// file holds: short, so that a target name of the longest length still has one.
fs::path unique_part_path(const fs::path& target)
{
    static std::atomic<unsigned long> counter{0};
    const std::string base = ".tv" + std::to_string(::getpid()) + "-";
    for (;;) {
        fs::path candidate = target.parent_path() / (base + std::to_string(counter++) + ".part");
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec)))
            return candidate;
    }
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

// Runs `step`, turning a local file-system failure into plain words about `target`.
template <typename F>
void on_local_disk(const fs::path& target, F step)
{
    try {
        step();
    } catch (const fs::filesystem_error& e) {
        local_write_failure::raise(e.code(), target);
    } catch (const LocalFileOutput::Failure& e) {
        local_write_failure::raise(e.code(), target);
    }
}

} // namespace

void ISOHandler::extract_files(const std::vector<std::string>& source_paths, const std::string& target_dir,
                               std::string_view, const std::atomic<bool>* stop)
{
    extraction_skipped.clear();
    for (const auto& path : source_paths)
        _extract_entry(path, target_dir, stop);
    _finish_extraction();
}

void ISOHandler::extract_to(const std::string& source_path, const std::string& target_path,
                            const std::atomic<bool>* stop)
{
    extraction_skipped.clear();
    _extract_entry(source_path, target_path, stop);
    _finish_extraction();
}

void ISOHandler::extract_file(const std::string& iso_path, const std::string& target_path,
                              const std::atomic<bool>* stop)
{
    extract_to(iso_path, target_path, stop);
}

void ISOHandler::extract_directory(const std::string& iso_path, const std::string& target_path,
                                   const std::atomic<bool>* stop)
{
    extract_to(iso_path, target_path, stop);
}

void ISOHandler::_note_extract_failure(const std::string& iso_path, const std::string& reason)
{
    const std::string named = shown_name(iso_path) + ": " + reason;
    logger().error("Extract failed: " + named);
    if (extraction_skipped.empty())
        first_extract_reason = reason;
    extraction_skipped.push_back(named);
}

void ISOHandler::_finish_extraction() const
{
    if (!extraction_skipped.empty())
        throw ExtractionIncomplete(extraction_skipped, first_extract_reason);
}

void ISOHandler::_extract_entry(const std::string& source_path, const std::string& target_path,
                                const std::atomic<bool>* stop)
{
    StopCheckingStream::check(stop);
    const std::string image_path = normalise_extract_image_path(source_path);
    isolib::Record rec;
    std::string raw;
    try {
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        try {
            raw = _raw_path(image_path);
            rec = iso->get_record(path_in(_name_space(), raw));
        } catch (const isolib::PyCdlibInvalidInput&) {
            rec = {};
        }
        if (!rec)
            throw std::runtime_error("Source path not found: " + image_path);
    } catch (const std::exception& e) {
        _note_extract_failure(image_path, e.what());
        return;
    }
    const std::string local_path = normalise_local_path(target_path);
    if (rec.is_dir())
        _extract_folder(image_path, rec, raw, local_path, stop);
    else
        _extract_file_entry(image_path, rec, raw, local_path, stop);
}

void ISOHandler::_extract_file_entry(const std::string& iso_path, const isolib::Record& rec,
                                     const std::string& raw_path, const std::string& target_path,
                                     const std::atomic<bool>* stop)
{
    try {
        _write_file(rec, raw_path, target_path, stop);
    } catch (const isolib::PyCdlibStopped&) {
        logger().info("Extraction stopped; removed the partial file " + target_path);
        throw;
    } catch (const std::exception& e) {
        _note_extract_failure(iso_path, e.what());
    }
}

void ISOHandler::_write_file(const isolib::Record& rec, const std::string& raw_path, const std::string& target_path,
                             const std::atomic<bool>* stop)
{
    StopCheckingStream::check(stop);
    if (const std::string why = _unreadable_reason(rec); !why.empty())
        throw std::runtime_error(why);
    const fs::path target(target_path);
    refuse_symlink(target);
    on_local_disk(target, [&] {
        if (target.has_parent_path())
            fs::create_directories(target.parent_path());
    });
    local_write_failure::check_file_target(target);
    const ExtractedMetadata metadata = ExtractedMetadata::of(rec);
    // The copy goes to a part file beside the target and replaces it only when whole, so a
    // stopped or failed read-out never leaves a cut-off file or destroys one the user had.
    const fs::path part = unique_part_path(target);
    try {
        on_local_disk(target, [&] {
            LocalFileOutput out(part);
            StopCheckingStream checked(out, stop);
            try {
                iso->get_file_from_iso_fp(checked, path_in(_name_space(), raw_path));
            } catch (const LocalFileOutput::Failure&) {
                throw;
            } catch (const isolib::PyCdlibStopped&) {
                throw;
            } catch (const std::exception& e) {
                throw std::runtime_error(std::string("its data in the image cannot be read: ") + e.what());
            }
            out.close();
            metadata.apply(part);
            fs::rename(part, target);
        });
    } catch (...) {
        std::error_code ec;
        fs::remove(part, ec);
        throw;
    }
}

void ISOHandler::apply_extracted_metadata(const std::string& iso_path, const std::string& local_path)
{
    if (!iso)
        throw std::runtime_error("The handler holds no ISO library object");
    const isolib::Record rec = iso->get_record(path_in(_name_space(), _raw_path(iso_path)));
    if (!rec)
        throw std::runtime_error("Source path not found: " + iso_path);
    on_local_disk(local_path, [&] { ExtractedMetadata::of(rec).apply(local_path); });
}

void ISOHandler::_extract_folder(const std::string& iso_path, const isolib::Record& rec, const std::string& raw_path,
                                 const std::string& target_path, const std::atomic<bool>* stop)
{
    StopCheckingStream::check(stop);
    const fs::path target(target_path);
    std::optional<FolderNames> folder;
    try {
        refuse_symlink(target);
        on_local_disk(target, [&] {
            if (!fs::is_directory(fs::symlink_status(target)) && fs::exists(fs::symlink_status(target)))
                throw fs::filesystem_error("", target, std::make_error_code(std::errc::file_exists));
            fs::create_directories(target);
        });
        folder.emplace(*iso, _name_space(), raw_path);
    } catch (const std::exception& e) {
        _note_extract_failure(iso_path, e.what());
        return;
    }
    const std::string prefix = iso_path == "/" ? "/" : iso_path + "/";
    const std::string raw_prefix = raw_path.back() == '/' ? raw_path : raw_path + "/";
    for (const FolderNames::Child& child : folder->children()) {
        StopCheckingStream::check(stop);
        const EntryName& entry = child.entry;
        switch (child.use) {
        case FolderNames::Use::unreadable:
            logger().warning("Skipping an entry of " + iso_path + " whose name cannot be read: " + child.error);
            continue;
        case FolderNames::Use::refused:
            logger().warning("Skipping entry with unusable name " + shown_name(entry.name) + " in " + iso_path);
            continue;
        case FolderNames::Use::duplicate:
            logger().warning("Skipping a second entry stored under the name " + shown_name(entry.name) + " in " +
                             iso_path);
            continue;
        case FolderNames::Use::looped:
        case FolderNames::Use::no_folder:
        case FolderNames::Use::circular:
            logger().warning("Skipping entry with a damaged record " + shown_name(entry.name) + " in " + iso_path);
            continue;
        case FolderNames::Use::special:
            // A link or device has no data, and extraction never creates one.
            logger().warning("Skipping " + prefix + entry.name + ": not a file or folder");
            continue;
        case FolderNames::Use::listed:
            break;
        }
        // `entry.name` is one plain component, so the joined path stays inside `target`.
        const fs::path child_local = target / fs::path(entry.name);
        if (child.kind == EntryKind::folder)
            _extract_folder(prefix + entry.name, child.rec, raw_prefix + entry.stored(), child_local.string(), stop);
        else
            _extract_file_entry(prefix + entry.name, child.rec, raw_prefix + entry.stored(), child_local.string(),
                                stop);
    }
    // Last, so that a folder the image keeps read-only is filled first.
    try {
        on_local_disk(target, [&] { ExtractedMetadata::of(rec).apply(target); });
    } catch (const std::exception& e) {
        logger().warning("The folder " + target_path + " keeps the mode and time of its creation: " + e.what());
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
            if (is_refused_name(name))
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
        const Space space = _name_space();
        const FolderNames folder(*iso, space, _raw_path(iso_path));
        for (const FolderNames::Child& child : folder.children()) {
            if (child.use != FolderNames::Use::listed)
                continue;
            const std::string& name = child.entry.name;
            const EntryKind kind = child.kind;
            const fs::path local = fs::path(target_path) / name;
            const std::string child_image = (iso_path == "/" ? "/" : iso_path + "/") + name;
            if (kind == EntryKind::folder) {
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
