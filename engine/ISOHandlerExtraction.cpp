#include "ISOHandler.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

#include <isolib/Errors.h>
#include <isolib/PyCdlib.h>
#include <isolib/Record.h>

#include "EntryNames.h"
#include "ExtractedFile.h"
#include "ExtractedMetadata.h"
#include "ExtractionIncomplete.h"
#include "ExtractionRun.h"
#include "FolderNames.h"
#include "ISOHandlerLog.h"
#include "ImagePaths.h"
#include "LocalFileOutput.h"
#include "LocalFolder.h"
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

// Runs `step`, turning a local file-system failure into plain words about the path `target()`
// gives: built only then, since a folder deep in a tree builds its path level by level.
template <typename Target, typename F>
void on_local_disk(Target target, F step)
{
    try {
        step();
    } catch (const fs::filesystem_error& e) {
        local_write_failure::raise(e.code(), target());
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
    ExtractionRun run;
    run.stop = stop;
    run.image_path = normalise_extract_image_path(source_path);
    isolib::Record rec;
    try {
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        try {
            run.raw_path = _raw_path(run.image_path);
            rec = iso->get_record(path_in(_name_space(), run.raw_path));
        } catch (const isolib::PyCdlibInvalidInput&) {
            rec = {};
        }
        if (!rec)
            throw std::runtime_error("Source path not found: " + run.image_path);
    } catch (const std::exception& e) {
        _note_extract_failure(run.image_path, e.what());
        return;
    }
    run.kept_bits = ExtractedMetadata::kept_bits();
    const fs::path local(normalise_local_path(target_path));
    std::optional<LocalFolder> folder;
    try {
        if (rec.is_dir())
            folder.emplace(local);
        else // the folder the user chose for the file, which may be a link to one
            folder.emplace(local.has_parent_path() ? local.parent_path() : fs::path("."), true);
    } catch (const std::exception& e) {
        _note_extract_failure(run.image_path, e.what());
        return;
    }
    if (rec.is_dir())
        _extract_folder(run, rec, *folder);
    else
        _extract_file_entry(run, rec, *folder, local.filename().string());
}

void ISOHandler::_extract_file_entry(ExtractionRun& run, const isolib::Record& rec, LocalFolder& folder,
                                     const std::string& name)
{
    try {
        _write_file(run, rec, folder, name);
    } catch (const isolib::PyCdlibStopped&) {
        logger().info("Extraction stopped; removed the partial file " + folder.path_of(name));
        throw;
    } catch (const std::exception& e) {
        _note_extract_failure(run.image_path, e.what());
    }
}

void ISOHandler::_write_file(ExtractionRun& run, const isolib::Record& rec, LocalFolder& folder,
                             const std::string& name)
{
    StopCheckingStream::check(run.stop);
    if (const std::string why = _unreadable_reason(rec); !why.empty())
        throw std::runtime_error(why);
    // Made before any data is read, so that a name the disk refuses costs no read-out.
    ExtractedFile file(folder, name);
    StopCheckingStream checked(file.output(), run.stop);
    try {
        iso->get_file_from_iso_fp(checked, path_in(_name_space(), run.raw_path));
    } catch (const LocalFileOutput::Failure& e) {
        file.fail(e);
    } catch (const isolib::PyCdlibStopped&) {
        throw;
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("its data in the image cannot be read: ") + e.what());
    }
    file.commit(ExtractedMetadata::of(rec, run.kept_bits));
}

void ISOHandler::apply_extracted_metadata(const std::string& iso_path, const std::string& local_path)
{
    if (!iso)
        throw std::runtime_error("The handler holds no ISO library object");
    const isolib::Record rec = iso->get_record(path_in(_name_space(), _raw_path(iso_path)));
    if (!rec)
        throw std::runtime_error("Source path not found: " + iso_path);
    on_local_disk([&] { return local_path; }, [&] { ExtractedMetadata::of(rec).apply(local_path); });
}

void ISOHandler::_extract_folder(ExtractionRun& run, const isolib::Record& rec, LocalFolder& folder)
{
    StopCheckingStream::check(run.stop);
    std::optional<FolderNames> names;
    try {
        names.emplace(*iso, _name_space(), run.raw_path);
    } catch (const std::exception& e) {
        _note_extract_failure(run.image_path, e.what());
        return;
    }
    for (const FolderNames::Child& child : names->children()) {
        StopCheckingStream::check(run.stop);
        const EntryName& entry = child.entry;
        switch (child.use) {
        case FolderNames::Use::unreadable:
            logger().warning("Skipping an entry of " + run.image_path + " whose name cannot be read: " + child.error);
            continue;
        case FolderNames::Use::refused:
            logger().warning("Skipping entry with unusable name " + shown_name(entry.name) + " in " + run.image_path);
            continue;
        case FolderNames::Use::duplicate:
            logger().warning("Skipping a second entry stored under the name " + shown_name(entry.name) + " in " +
                             run.image_path);
            continue;
        case FolderNames::Use::looped:
        case FolderNames::Use::no_folder:
        case FolderNames::Use::circular:
            logger().warning("Skipping entry with a damaged record " + shown_name(entry.name) + " in " +
                             run.image_path);
            continue;
        case FolderNames::Use::special:
            // A link or device has no data, and extraction never creates one.
            logger().warning("Skipping " + (run.image_path == "/" ? "/" : run.image_path + "/") + entry.name +
                             ": not a file or folder");
            continue;
        case FolderNames::Use::listed:
            break;
        }
        const ExtractionRun::Step step(run, entry.name, entry.stored());
        if (child.kind != EntryKind::folder) {
            _extract_file_entry(run, child.rec, folder, entry.name);
            continue;
        }
        std::optional<LocalFolder> below;
        try {
            below.emplace(folder, entry.name);
        } catch (const std::exception& e) {
            _note_extract_failure(run.image_path, e.what());
            continue;
        }
        _extract_folder(run, child.rec, *below);
    }
    // Last, so that a folder the image keeps read-only is filled first.
    try {
        on_local_disk([&] { return folder.path(); }, [&] { folder.apply(ExtractedMetadata::of(rec, run.kept_bits)); });
    } catch (const std::exception& e) {
        logger().warning("The folder " + folder.path() + " keeps the mode and time of its creation: " + e.what());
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
