#include "ISOHandler.h"

#include <algorithm>
#include <stdexcept>

#include <isolib/PyCdlib.h>
#include <isolib/Record.h>

#include "ISOHandlerLog.h"
#include "ImagePaths.h"
#include "Utf8.h"
#include "shell/Predefined.h"

using namespace image_paths;

namespace {

Logger& logger()
{
    return iso_handler_logger();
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

ISOHandler::AddNames ISOHandler::_add_names(const std::string& iso_path, bool is_dir)
{
    const std::string image_path = normalise_add_image_path(iso_path);
    AddNames names;
    names.iso9660 = naming_handler.get_iso_path(image_path, is_dir);
    if (has_joliet)
        names.joliet = naming_handler.get_joliet_path(image_path, is_dir);
    if (has_udf)
        names.udf = NamingHandler::udf_path(image_path);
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
    const auto present = [this](const std::string& iso9660_path) {
        try {
            iso->get_record(isolib::iso_path(iso9660_path));
            return true;
        } catch (...) {
            return false; // any failed look-up counts as absence
        }
    };
    try {
        // A folder the image holds has all its ancestors: an entry added after its folder, as
        // every save and Add Folder does it, costs one look-up, not one per level.
        if (present(naming_handler.get_iso_path(parent_path, true)))
            return;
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
                if (!present(iso9660_path))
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
        _forget_looked_up();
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
    _forget_looked_up();
    if (!iso)
        return;
    if (iso->_initialized)
        iso->close();
    iso.reset();
}
