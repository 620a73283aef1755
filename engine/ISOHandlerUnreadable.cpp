// What an opened image holds but cannot give: files whose data lies past the end of an image cut
// short (an interrupted download), files in a compression the library does not read, a UDF tree
// of a kind not read. The first are listed, and a save that keeps them is refused; the second are
// left out; the third is passed by for the ISO 9660 trees. Fields that cannot be right are read
// past, as other readers do. Each is said.
#include <isolib/PyCdlib.h>

#include "ISOHandler.h"
#include "ISOHandlerLog.h"

namespace {

std::string megabytes(std::uint64_t bytes)
{
    const std::uint64_t tenths = (bytes * 10 + (1 << 19)) >> 20;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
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

std::string ISOHandler::_unreadable_reason(const isolib::Record& rec) const
{
    if (!iso)
        return {};
    if (const auto method = iso->unsupported_compression(rec))
        return "its compression '" + *method + "' is not supported";
    if (iso->lies_past_end(rec))
        return "its data lies past the end of the image";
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
    if (iso->lies_past_end(rec))
        _note_named(left_out.past_end, left_out.past_end_names, shown_path);
    return false;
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
    if (!iso || !is_opened() || iso->udf_unsupported().empty())
        return {};
    return iso->udf_unsupported() + ". The image is shown through its ISO 9660 names instead; a save writes UDF only " +
           "when it is turned on in the properties.";
}

std::string ISOHandler::odd_fields_message() const
{
    if (!iso || !is_opened() || iso->read_oddities().empty())
        return {};
    const std::vector<std::string>& odd = iso->read_oddities();
    std::string text = "The image holds fields that cannot be right, and was read as other readers read it: ";
    for (std::size_t i = 0; i < odd.size() && i < named_at_most; ++i)
        text += (i ? "; " : "") + odd[i];
    if (odd.size() > named_at_most)
        text += "; and " + std::to_string(odd.size() - named_at_most) + " more";
    return text + ".";
}

std::string ISOHandler::save_refusal(const SaveTreeNode& tree) const
{
    // Only an image cut short has such files; a whole one costs no look-up per file.
    if (!iso || !is_opened() || iso->files_past_end() == 0)
        return {};
    std::size_t count = 0;
    std::vector<std::string> names;
    each_original_file(tree, [&](const SaveTreeNode& file) {
        try {
            if (iso->lies_past_end(iso->get_record(entry_names::path_in(_name_space(), _raw_path(file.path)))))
                _note_named(count, names, entry_names::shown_name(file.path));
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
