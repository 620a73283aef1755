// What the listing left out or changed, and what a save of the opened image cannot keep, each said
// in a few words for the open's boxes, the save warning and isotool.
#include <isolib/PyCdlib.h>

#include "HiddenEntries.h"
#include "ISOHandler.h"
#include "ISOHandlerLog.h"
#include "RenamedEntries.h"

namespace {

Logger& logger()
{
    return iso_handler_logger();
}

} // namespace

std::string ISOHandler::left_out_message() const
{
    std::string text;
    for (const auto& part : _left_out_parts())
        text += (text.empty() ? "" : "\n\n") + part.first;
    return text;
}

std::vector<std::pair<std::string, bool>> ISOHandler::_left_out_parts() const
{
    // A damaged folder loses the entries after its damaged record, however many folders there are.
    std::vector<std::pair<std::string, bool>> parts;
    for (auto [part, single] : {std::pair{refused_message(), left_out.refused == 1},
                                {twins_message(), left_out.twins == 1},
                                {damaged_message(), false},
                                {no_folder_message(), left_out.no_folder == 1},
                                {bad_extent_message(), left_out.bad_extent == 1},
                                {compressed_message(), left_out.compressed == 1},
                                {looped_message(), left_out.looped == 1},
                                {circular_message(), left_out.circular == 1},
                                {udf_losses_message(), iso && iso->udf_loss_count() == 1}})
        if (!part.empty())
            parts.emplace_back(std::move(part), single);
    return parts;
}

std::string ISOHandler::damaged_message() const
{
    return _counted_list(left_out.damaged,
                         " folder holds a damaged directory record; the entries stored after it could not be read "
                         "and were left out: ",
                         " folders hold a damaged directory record; the entries stored after it could not be read "
                         "and were left out: ",
                         left_out.damaged_names);
}

std::string ISOHandler::refused_message() const
{
    return _counted_list(left_out.refused, " entry was left out because the name cannot be used on this system: ",
                         " entries were left out because the name cannot be used on this system: ",
                         left_out.refused_names);
}

std::string ISOHandler::twins_message() const
{
    return _counted_list(
        left_out.twins, " entry was left out because it is a second entry stored under that name: ",
        " entries were left out because each is a second entry stored under that name: ", left_out.twin_names);
}

std::string ISOHandler::compressed_message() const
{
    return _counted_list(
        left_out.compressed, " file was left out because its compression is not supported: ",
        " files were left out because their compression is not supported: ", left_out.compressed_names);
}

std::string ISOHandler::looped_message() const
{
    return _counted_list(left_out.looped,
                         " folder was left out because its Rock Ridge child link leads to no folder that can be "
                         "read, back to a folder above, or to a folder shown elsewhere or stored under another name: ",
                         " folders were left out because their Rock Ridge child links lead to no folder that can be "
                         "read, back to a folder above, or to a folder shown elsewhere or stored under another name: ",
                         left_out.looped_names);
}

std::string ISOHandler::circular_message() const
{
    return _counted_list(left_out.circular,
                         " folder was left out because its directory record leads back to a folder above it "
                         "(a loop) or lies more than 4096 levels deep: ",
                         " folders were left out because their directory records lead back to a folder above "
                         "them (a loop) or lie more than 4096 levels deep: ",
                         left_out.circular_names);
}

std::string ISOHandler::udf_losses_message() const
{
    if (!iso || !is_opened() || iso->udf_loss_count() == 0)
        return {};
    std::vector<std::string> named;
    for (const isolib::UdfLoss& loss : iso->udf_losses()) {
        if (named.size() == named_at_most)
            break;
        named.push_back(entry_names::shown_name(loss.path) + " (" + loss.reason + ")");
    }
    return _counted_list(iso->udf_loss_count(), " UDF entry is damaged and was left out: ",
                         " UDF entries are damaged and were left out: ", named);
}

std::string ISOHandler::no_folder_message() const
{
    return _counted_list(left_out.no_folder,
                         " entry was left out because its directory record is damaged (marked as a folder where no "
                         "folder is stored): ",
                         " entries were left out because their directory records are damaged (marked as a folder "
                         "where no folder is stored): ",
                         left_out.no_folder_names);
}

std::string ISOHandler::lengthened_message() const
{
    // The save keeps such a name whole (Rock Ridge sets no limit), but in UTF-8 it no longer fits
    // where names end at 255 bytes.
    if (left_out.lengthened == 0 || !has_rr)
        return {};
    return std::to_string(left_out.lengthened) + (left_out.lengthened == 1 ? " name is" : " names are") +
           " stored in ISO 8859-1 and longer than 255 bytes in UTF-8, the form the saved image stores names in: " +
           _named_list(left_out.lengthened, left_out.lengthened_names) +
           ". The saved image keeps such a name whole, but Linux file systems take at most 255 bytes, and "
           "readers such as xorriso cut it to that length.";
}

std::string ISOHandler::renamed_message(const SaveTreeNode& tree) const
{
    if (!is_opened() || has_rr)
        return {};
    const RenamedEntries renamed(tree, {has_rr, has_joliet, has_udf});
    if (renamed.count() == 0)
        return {};
    std::string spaces;
    for (std::size_t i = 0; i < renamed.written().size(); ++i)
        spaces += (i ? (i + 1 == renamed.written().size() ? " and " : ", ") : "") + renamed.written()[i];
    std::string list;
    for (const auto& [shown, saved] : renamed.first())
        list += (list.empty() ? "" : ", ") + entry_names::shown_name(shown) + " \xe2\x86\x92 " +
                entry_names::shown_name(saved);
    if (renamed.count() > renamed.first().size())
        list += " and " + std::to_string(renamed.count() - renamed.first().size()) + " more";
    const bool one = renamed.count() == 1;
    return std::to_string(renamed.count()) + (one ? " name is" : " names are") +
           " written otherwise in the saved image, whose " + spaces + " names cannot hold " + (one ? "it" : "them") +
           " whole: " + list + ". The saved image will show " +
           (one ? "it under the new name." : "them under the new names.");
}

std::vector<std::string> ISOHandler::save_warnings(NameSpaces read, const SaveTreeNode* tree) const
{
    std::vector<std::string> lines;
    if (iso && iso->eltorito_boot_catalog)
        lines.push_back("This image contains El Torito boot records. The saved image will not contain them, "
                        "so it will no longer be bootable.");
    else if (iso && is_opened() && !iso->boot_catalog_damaged().empty())
        lines.push_back("This image's El Torito boot catalog is damaged (" + iso->boot_catalog_damaged() +
                        "), so its boot records cannot be read. The saved image will not contain boot records.");
    if (is_opened() && outside_data.any())
        lines.push_back(outside_data.message());
    if (left_out.special > 0)
        lines.push_back(std::to_string(left_out.special) +
                        (left_out.special == 1
                             ? " symbolic link, device, FIFO or socket is not kept by the editor; the saved image "
                               "will not contain it."
                             : " symbolic links, devices, FIFOs or sockets are not kept by the editor; the saved "
                               "image will not contain them."));
    for (const auto& [part, single] : _left_out_parts())
        lines.push_back(part +
                        (single ? " The saved image will not contain it." : " The saved image will not contain them."));
    for (std::string line : attributes_messages())
        lines.push_back(std::move(line));
    if (const std::string rock_ridge = rock_ridge_passed_by_message(); !rock_ridge.empty())
        lines.push_back(rock_ridge);
    if (const std::string lengthened = lengthened_message(); !lengthened.empty())
        lines.push_back(lengthened);
    if (tree)
        if (std::string renamed = renamed_message(*tree); !renamed.empty())
            lines.push_back(std::move(renamed));
    if (read == NameSpaces::all)
        if (const std::string hidden = hidden_entries_message(); !hidden.empty())
            lines.push_back(hidden);
    return lines;
}

std::string ISOHandler::hidden_entries_message() const
{
    if (!is_opened())
        return {};
    if (!hidden_entries_) {
        try {
            const HiddenEntries hidden(*iso);
            std::string text;
            if (hidden.count() > 0) {
                std::string spaces;
                for (std::size_t i = 0; i < hidden.spaces().size(); ++i)
                    spaces += (i ? (i + 1 == hidden.spaces().size() ? " and " : ", ") : "") + hidden.spaces()[i];
                text = std::to_string(hidden.count()) + (hidden.count() == 1 ? " entry is" : " entries are") +
                       " held only in the image's " + spaces +
                       " names, which the editor does not show: " + _named_list(hidden.count(), hidden.first_paths()) +
                       ". The saved image will not contain them.";
            }
            hidden_entries_ = text;
        } catch (const std::exception& e) {
            // A tree the listing does not use may be damaged; the save still keeps what is shown.
            logger().warning(std::string("The name spaces besides the shown one cannot be read: ") + e.what());
            hidden_entries_ = std::string("The image's other name spaces cannot be read (") + e.what() +
                              "); entries held only there are not in the saved image.";
        }
    }
    return *hidden_entries_;
}
