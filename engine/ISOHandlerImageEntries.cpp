#include "ISOHandler.h"

#include <stdexcept>

#include <isolib/PyCdlib.h>

#include "EntryNames.h"

// A save takes the files of the opened image straight from it: each file of the new image reads
// its entry of the opened one while the new image is written, so no copy is made in between.

std::shared_ptr<isolib::Stream> ISOHandler::_open_entry_data(const std::string& iso_path)
{
    try {
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        return iso->open_file_from_iso(entry_names::path_in(_name_space(), _raw_path(iso_path)), iso_path);
    } catch (const std::exception& e) {
        throw std::runtime_error("The original item " + iso_path +
                                 " cannot be read from the opened image: " + e.what());
    }
}

void ISOHandler::add_image_file(ISOHandler& image, const std::string& iso_path)
{
    const std::shared_ptr<isolib::Stream> data = image._open_entry_data(iso_path);
    try {
        if (!iso)
            throw std::runtime_error("The handler holds no ISO library object");
        const AddNames names = _add_names(iso_path, false);
        iso->add_fp(data, data->size(), names.iso9660, names.joliet, names.rr_name, names.udf);
    } catch (const std::exception& e) {
        throw std::runtime_error("Failed to add file " + iso_path + " of the opened image:\n\n" + e.what() +
                                 "\n\nPlease check:\n- Target path is valid\n- Sufficient disk space available");
    }
}
