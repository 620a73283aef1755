#include "ISOHandler.h"

#include <stdexcept>

#include <isolib/PyCdlib.h>

#include "EntryMetadata.h"
#include "EntryNames.h"
#include "ISOHandlerLog.h"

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
        iso->add_fp(entry.data, entry.data->size(), names.iso9660, names.joliet, names.rr_name, names.udf);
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
