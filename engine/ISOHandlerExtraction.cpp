#include "ISOHandler.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include <isolib/Errors.h>
#include <isolib/PyCdlib.h>
#include <isolib/Record.h>

#include "EntryNames.h"
#include "FolderNames.h"
#include "ISOHandlerLog.h"
#include "ImagePaths.h"
#include "LocalFileOutput.h"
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

// The stored form of a shown path; a failure is logged under `what` and thrown on.
std::string stored_path_logged(const ISOHandler& handler, const std::string& iso_path, const char* what)
{
    try {
        if (!handler.iso)
            throw std::runtime_error("The handler holds no ISO library object");
        return handler._raw_path(iso_path);
    } catch (const std::exception& e) {
        logger().error(std::string(what) + e.what());
        throw;
    }
}

} // namespace

void ISOHandler::extract_files(const std::vector<std::string>& source_paths, const std::string& target_dir,
                               std::string_view, const std::atomic<bool>* stop)
{
    extraction_skipped.clear();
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
        std::string raw;
        try {
            raw = _raw_path(image_path);
            rec = iso->get_record(path_in(_name_space(), raw));
        } catch (const isolib::PyCdlibInvalidInput&) {
            rec = {};
        }
        if (!rec)
            throw std::runtime_error("Source path not found: " + image_path);
        if (rec.is_dir())
            _extract_folder(image_path, raw, local_path, stop);
        else
            _write_file(raw, local_path, stop);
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
    _write_file(stored_path_logged(*this, iso_path, "Extract file failed: "), target_path, stop);
}

void ISOHandler::_write_file(const std::string& raw_path, const std::string& target_path, const std::atomic<bool>* stop)
{
    try {
        StopCheckingStream::check(stop);
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        // A file past the end of an image cut short fails before anything is written; a whole
        // image costs no second look-up.
        if (iso->files_past_end() > 0) {
            if (const std::string why = _unreadable_reason(iso->get_record(path_in(_name_space(), raw_path)));
                !why.empty())
                throw std::runtime_error("Cannot extract the file: " + why);
        }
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
            iso->get_file_from_iso_fp(checked, path_in(_name_space(), raw_path));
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
    _extract_folder(iso_path, stored_path_logged(*this, iso_path, "Extract failed: "), target_path, stop);
}

void ISOHandler::_extract_folder(const std::string& iso_path, const std::string& raw_path,
                                 const std::string& target_path, const std::atomic<bool>* stop)
{
    try {
        StopCheckingStream::check(stop);
        const fs::path target(target_path);
        refuse_symlink(target);
        fs::create_directories(target);
        const Space space = _name_space();
        const std::string prefix = iso_path == "/" ? "/" : iso_path + "/";
        const std::string raw_prefix = raw_path.back() == '/' ? raw_path : raw_path + "/";
        const FolderNames folder(*iso, space, raw_path);
        for (const FolderNames::Child& child : folder.children()) {
            StopCheckingStream::check(stop);
            const EntryName& entry = child.entry;
            switch (child.use) {
            case FolderNames::Use::unreadable:
                logger().warning("Skipping an entry of " + iso_path + " whose name cannot be read: " + child.error);
                continue;
            case FolderNames::Use::refused:
            case FolderNames::Use::duplicate:
            case FolderNames::Use::looped:
            case FolderNames::Use::no_folder:
                logger().warning("Skipping entry with unusable name " + shown_name(entry.name) + " in " + iso_path);
                continue;
            case FolderNames::Use::special:
                // A link or device has no data, and extraction never creates one.
                logger().warning("Skipping " + prefix + entry.name + ": not a file or folder");
                continue;
            case FolderNames::Use::listed:
                break;
            }
            // A file that cannot be read costs that file alone; the caller names it.
            if (child.kind == EntryKind::file) {
                if (const std::string why = _unreadable_reason(child.rec); !why.empty()) {
                    logger().warning("Skipping " + prefix + entry.name + ": " + why);
                    extraction_skipped.push_back(shown_name(prefix + entry.name) + ": " + why);
                    continue;
                }
            }
            // `entry.name` is one plain component, so the joined path stays inside `target`.
            const fs::path child_local = target / fs::path(entry.name);
            refuse_symlink(child_local);
            if (child.kind == EntryKind::folder)
                _extract_folder(prefix + entry.name, raw_prefix + entry.stored(), child_local.string(), stop);
            else
                _write_file(raw_prefix + entry.stored(), child_local.string(), stop);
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
