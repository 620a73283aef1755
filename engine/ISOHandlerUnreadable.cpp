// What an opened image holds but cannot give: files whose data lies past the end of an image cut
// short (an interrupted download), files whose records place their data past the end of a whole
// image, files in a compression the library does not read, a UDF tree of a kind not read or
// damaged, Rock Ridge data that cannot be read at all. The first are listed, and a save that keeps
// them is refused; the second and third are left out; the last two are passed by for the other
// trees. Fields that cannot be right are read past, as other readers do. Each is said, as is what
// Rock Ridge records carry that a save drops (extended attributes, ACLs, MD5 checksums).
#include <isolib/DirectoryRecord.h>
#include <isolib/PyCdlib.h>
#include <isolib/RockRidge.h>

#include "ISOHandler.h"
#include "ISOHandlerLog.h"

namespace {

std::string megabytes(std::uint64_t bytes)
{
    const std::uint64_t tenths = (bytes * 10 + (1 << 19)) >> 20;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

std::string without_prefix(std::string text, const std::string& prefix)
{
    if (text.rfind(prefix, 0) == 0)
        text.erase(0, prefix.size());
    return text;
}

// The name space an image is shown through, as the messages of a UDF or Rock Ridge part passed by name it.
const char* names_of(entry_names::Space space)
{
    using entry_names::Space;
    return space == Space::rr       ? "Rock Ridge"
           : space == Space::udf    ? "UDF"
           : space == Space::joliet ? "Joliet"
                                    : "ISO 9660";
}

// Depth first, the files of `node` taken from the opened image.
template <typename Visit>
void each_original_file(const SaveTreeNode& node, const Visit& visit)
{
    for (const SaveTreeNode& child : node.children) {
        if (child.is_folder())
            each_original_file(child, visit);
        else if (child.source == "original")
            visit(child);
    }
}

// Depth first, the files of a listing: every one of them is the opened image's.
void each_listed_file(const std::vector<IsoListingNode>& nodes, const std::function<void(const std::string&)>& visit)
{
    for (const IsoListingNode& node : nodes) {
        if (node.is_dir)
            each_listed_file(node.children, visit);
        else
            visit(node.path);
    }
}

} // namespace

void ISOHandler::_note_named(std::size_t& count, std::vector<std::string>& names, const std::string& path)
{
    ++count;
    if (names.size() < named_at_most)
        names.push_back(path);
}

std::string ISOHandler::_named_list(std::size_t count, const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i ? ", " : "") + names[i];
    if (count > names.size())
        text += " and " + std::to_string(count - names.size()) + " more";
    return text;
}

std::string ISOHandler::_counted_list(std::size_t count, const char* one, const char* many,
                                      const std::vector<std::string>& names)
{
    if (count == 0)
        return {};
    return std::to_string(count) + (count == 1 ? one : many) + _named_list(count, names) + ".";
}

std::string ISOHandler::_unreadable_reason(const isolib::Record& rec) const
{
    if (!iso)
        return {};
    if (const auto method = iso->unsupported_compression(rec))
        return "its compression '" + *method + "' is not supported";
    if (iso->lies_past_end(rec))
        return _cut_short() ? "its data lies past the end of the image"
                            : "its record is damaged: it places its data past the end of the image";
    return {};
}

bool ISOHandler::_note_unreadable(const isolib::Record& rec, const std::string& shown_path)
{
    if (!iso)
        return false;
    if (const auto method = iso->unsupported_compression(rec)) {
        iso_handler_logger().warning("Leaving out " + shown_path + ": its compression '" + *method +
                                     "' is not supported");
        _note_named(left_out.compressed, left_out.compressed_names, shown_path);
        return true;
    }
    if (!iso->lies_past_end(rec))
        return false;
    // Only an image shorter than its volume is cut short; in a whole one the record is damaged,
    // and the file is left out so that the rest still saves.
    if (_cut_short()) {
        _note_named(left_out.past_end, left_out.past_end_names, shown_path);
        return false;
    }
    iso_handler_logger().warning("Leaving out " + shown_path +
                                 ": its record places its data past the end of the image");
    _note_named(left_out.bad_extent, left_out.bad_extent_names, shown_path);
    return true;
}

bool ISOHandler::_cut_short() const
{
    return iso && iso->image_file_size() < iso->recorded_size();
}

std::string ISOHandler::bad_extent_message() const
{
    return _counted_list(
        left_out.bad_extent,
        " file was left out because its record is damaged and places its data past the end of the image: ",
        " files were left out because their records are damaged and place their data past the end of the image: ",
        left_out.bad_extent_names);
}

std::string ISOHandler::short_image_message() const
{
    if (left_out.past_end == 0 || !iso)
        return {};
    return "The image is shorter than it claims (" + megabytes(iso->image_file_size()) + " of " +
           megabytes(iso->recorded_size()) + "); it may be an incomplete copy or download. " +
           std::to_string(left_out.past_end) + (left_out.past_end == 1 ? " file lies" : " files lie") +
           " past its end and cannot be read: " + _named_list(left_out.past_end, left_out.past_end_names) +
           ". Delete them before saving.";
}

std::string ISOHandler::udf_passed_by_message() const
{
    if (!iso || !is_opened())
        return {};
    std::string why;
    if (!iso->udf_unsupported().empty())
        why = iso->udf_unsupported();
    else if (const std::string damage = iso->udf_damaged(); !damage.empty())
        why = "The image's UDF part is damaged and is not used (" + without_prefix(damage, "Invalid UDF: ") + ")";
    else
        return {};
    return why + ". The image is shown through its " + names_of(_name_space()) +
           " names instead; a save writes UDF only when it is turned on in the properties.";
}

std::string ISOHandler::udf_passed_by_title() const
{
    return iso && is_opened() && !iso->udf_damaged().empty() ? "UDF Damaged" : "UDF Not Supported";
}

std::string ISOHandler::boot_records_message() const
{
    if (!iso || !is_opened() || iso->boot_catalog_damaged().empty())
        return {};
    return "The image's El Torito boot catalog is damaged (" + iso->boot_catalog_damaged() +
           "), so its boot records cannot be read. Its files and folders are read as they are; a save writes no "
           "boot records.";
}

std::string ISOHandler::rock_ridge_passed_by_message() const
{
    if (!iso || !is_opened() || !iso->rock_ridge_unreadable())
        return {};
    return std::string("The image's Rock Ridge data could not be read, so its modes and owners will not be kept. "
                       "The image is shown through its ") +
           names_of(_name_space()) +
           " names instead; a save writes Rock Ridge only when it is turned on in the properties.";
}

std::string ISOHandler::odd_fields_message() const
{
    if (!iso || !is_opened())
        return {};
    std::vector<std::string> odd = iso->read_oddities();
    using entry_names::Space;
    if (iso->joliet_unreadable() && !forced_space && _name_space() == Space::iso &&
        entry_names::preferred_space(has_rr, has_udf, true) == Space::joliet) {
        std::string why = "the Joliet tree cannot be read";
        try {
            iso->_joliet_root(); // the tree is not read again: this gives the reason it failed
        } catch (const std::exception& e) {
            why = std::string(e.what());
            if (!why.empty())
                why[0] = 't';
        }
        odd.push_back(why + "; the image is shown through its ISO 9660 names");
    }
    if (odd.empty())
        return {};
    std::string text = "The image holds fields that cannot be right, and was read as other readers read it: ";
    for (std::size_t i = 0; i < odd.size() && i < named_at_most; ++i)
        text += (i ? "; " : "") + odd[i];
    if (odd.size() > named_at_most)
        text += "; and " + std::to_string(odd.size() - named_at_most) + " more";
    return text + ".";
}

std::string ISOHandler::save_refusal(const SaveTreeNode& tree) const
{
    return _past_end_refusal([&](const std::function<void(const std::string&)>& visit) {
        each_original_file(tree, [&](const SaveTreeNode& file) { visit(file.path); });
    });
}

std::string ISOHandler::save_refusal(const std::vector<IsoListingNode>& listing) const
{
    return _past_end_refusal(
        [&](const std::function<void(const std::string&)>& visit) { each_listed_file(listing, visit); });
}

std::string ISOHandler::_past_end_refusal(
    const std::function<void(const std::function<void(const std::string&)>&)>& each_file) const
{
    // Only an image cut short has such files; a whole one costs no look-up per file.
    if (!iso || !is_opened() || iso->files_past_end() == 0)
        return {};
    std::size_t count = 0;
    std::vector<std::string> names;
    each_file([&](const std::string& path) {
        try {
            if (iso->lies_past_end(iso->get_record(entry_names::path_in(_name_space(), _raw_path(path)))))
                _note_named(count, names, entry_names::shown_name(path));
        } catch (const std::exception&) {
            // Not in the image: the save itself reports it.
        }
    });
    if (count == 0)
        return {};
    return "The image cannot be saved: " + std::to_string(count) + (count == 1 ? " file lies" : " files lie") +
           " past the end of the opened image, which is shorter than it claims, so their data cannot be read: " +
           _named_list(count, names) + ". Delete them, then save again.";
}

void ISOHandler::_note_attributes(const isolib::Record& rec, const std::string& shown_path)
{
    const isolib::RockRidge* rr = rec.dr ? rec.dr->rock_ridge.get() : nullptr;
    if (!rr)
        return;
    if (rr->has_xattrs)
        _note_named(left_out.xattrs, left_out.xattr_names, shown_path);
    if (rr->has_md5)
        _note_named(left_out.checksums, left_out.checksum_names, shown_path);
}

void ISOHandler::_note_root_attributes()
{
    // The root's own Rock Ridge data is that of its dot record.
    if (!iso || !iso->pvd || !iso->pvd->root_dir_record)
        return;
    isolib::DirectoryRecord* root = iso->pvd->root_dir_record.get();
    isolib::DirectoryRecord* dot = root->children.size() > 0 ? root->children[0].get() : nullptr;
    _note_attributes(isolib::Record(dot && dot->rock_ridge ? dot : root), entry_names::shown_name("/"));
}

std::vector<std::string> ISOHandler::attributes_messages() const
{
    std::vector<std::string> lines;
    auto say = [&](std::size_t count, const std::vector<std::string>& names, const char* what) {
        if (count > 0)
            lines.push_back(std::to_string(count) + (count == 1 ? " entry carries " : " entries carry ") + what +
                            ", which the editor does not keep: " + _named_list(count, names) +
                            ". The saved image will not contain them.");
    };
    say(left_out.xattrs, left_out.xattr_names, "extended attributes or ACLs");
    say(left_out.checksums, left_out.checksum_names, "MD5 checksums");
    return lines;
}
