#include "ISOHandler.h"

#include <stdexcept>
#include <vector>

#include <isolib/PyCdlib.h>
#include <isolib/RunStream.h>

#include "EntryMetadata.h"
#include "EntryNames.h"
#include "FolderNames.h"
#include "ISOHandlerLog.h"
#include "OpenedImageFiles.h"

namespace {

// The one run of a file stored whole in the opened image's own file; null for any other file
// (compressed, in fragments, the boot catalog, UDF data held in its entry).
const isolib::DataRun* plain_run(const isolib::PyCdlib& image, const isolib::Stream& data)
{
    const auto* runs = dynamic_cast<const isolib::RunStream*>(&data);
    if (!runs || runs->runs().size() != 1)
        return nullptr;
    const isolib::DataRun& run = runs->runs().front();
    const std::shared_ptr<const isolib::Stream> file = image.opened_file();
    return run.source && file && run.source.get() == file.get() ? &run : nullptr;
}

} // namespace

// A save takes the entries of the opened image straight from it: each file of the new image reads
// its entry of the opened one while the new image is written, so no copy is made in between, and
// every entry keeps the modes, owners and times its records give.

ISOHandler::ImageEntry ISOHandler::_image_entry(const std::string& iso_path, bool with_data)
{
    try {
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        const isolib::PathArg path = entry_names::path_in(_name_space(), _raw_path(iso_path));
        ImageEntry entry{nullptr, EntryMetadata::read(iso->get_record(path))};
        if (with_data)
            entry.data = iso->open_file_from_iso(path, iso_path);
        return entry;
    } catch (const std::exception& e) {
        throw std::runtime_error("The original item " + iso_path +
                                 " cannot be read from the opened image: " + e.what());
    }
}

void ISOHandler::add_image_file(ISOHandler& image, const std::string& iso_path)
{
    const ImageEntry entry = image._image_entry(iso_path, true);
    try {
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        const AddNames names = _add_names(iso_path, false);
        if (const isolib::DataRun* run = plain_run(*image.iso, *entry.data)) {
            // A range of the one reader of the opened image's file: no reader of its own.
            if (!image_files_ || image_files_->image() != run->source.get())
                image_files_ = std::make_shared<OpenedImageFiles>(
                    run->source, [&image](std::uint64_t offset) { return image._shown_path_of_data(offset); });
            iso->add_fp_at(image_files_, run->offset, run->length, names.iso9660, names.joliet, names.rr_name,
                           names.udf);
        } else {
            iso->add_fp(entry.data, entry.data->size(), names.iso9660, names.joliet, names.rr_name, names.udf);
        }
        entry.metadata.apply(*iso, names.iso9660, names.joliet, names.udf);
    } catch (const std::exception& e) {
        throw std::runtime_error("Failed to add file " + iso_path + " of the opened image:\n\n" + e.what() +
                                 "\n\nPlease check:\n- Target path is valid\n- Sufficient disk space available");
    }
}

void ISOHandler::add_image_directory(ISOHandler& image, const std::string& iso_path)
{
    add_directory(iso_path, iso_path);
    try {
        const ImageEntry entry = image._image_entry(iso_path, false);
        const AddNames names = _add_names(iso_path, true);
        entry.metadata.apply(*iso, names.iso9660, names.joliet, names.udf);
    } catch (const std::exception& e) {
        // The folder's content comes from its own nodes: it stays, with the new image's defaults.
        iso_handler_logger().error("Folder " + iso_path + " keeps no times of the opened image: " + e.what());
    }
}

void ISOHandler::keep_image_root(ISOHandler& image)
{
    try {
        const ImageEntry entry = image._image_entry("/", false);
        entry.metadata.apply(*iso, "/", has_joliet ? std::optional<std::string>("/") : std::nullopt,
                             has_udf ? std::optional<std::string>("/") : std::nullopt);
    } catch (const std::exception& e) {
        iso_handler_logger().error(std::string("The root keeps no times of the opened image: ") + e.what());
    }
}

void ISOHandler::release_folder(const std::string& iso_path)
{
    if (!is_opened())
        return;
    try {
        iso->release_folder(entry_names::path_in(_name_space(), _raw_path(iso_path)));
        released_ = true;
    } catch (const std::exception& e) {
        // Kept whole: it costs memory alone.
        iso_handler_logger().debug("Folder " + iso_path + " of the opened image is kept: " + e.what());
    }
    // What look-ups kept may name records let go.
    _forget_looked_up();
}

std::string ISOHandler::_shown_path_of_data(std::uint64_t offset)
{
    if (released_) {
        // The records of the save's source are gone; its file is still there to be read again.
        try {
            ISOHandler source;
            source.forced_space = forced_space;
            source.open_iso(opened_path_);
            return source._shown_path_of_data(offset);
        } catch (const std::exception&) {
            return {};
        }
    }
    // Asked only when a save cannot read a file: a walk of the shown tree, as the listing names it.
    const entry_names::Space space = _name_space();
    struct Folder {
        std::string shown, raw;
    };
    std::vector<Folder> folders{{"", "/"}};
    while (!folders.empty()) {
        const Folder folder = std::move(folders.back());
        folders.pop_back();
        try {
            const FolderNames names(*iso, space, folder.raw);
            for (const FolderNames::Child& child : names.children()) {
                if (child.use != FolderNames::Use::listed)
                    continue;
                const std::string shown = folder.shown + "/" + child.entry.name;
                const std::string raw = (folder.raw == "/" ? "" : folder.raw) + "/" + child.entry.stored();
                if (child.kind == entry_names::EntryKind::folder) {
                    folders.push_back({shown, raw});
                    continue;
                }
                try {
                    const auto data = iso->open_file_from_iso(entry_names::path_in(space, raw), shown);
                    if (const isolib::DataRun* run = plain_run(*iso, *data);
                        run && run->offset <= offset && offset - run->offset < run->length)
                        return shown;
                } catch (const std::exception&) {
                    // Not a file that gives data: not the one.
                }
            }
        } catch (const std::exception&) {
            // A folder that cannot be read holds no file of the save.
        }
    }
    return {};
}
