#include "RenamedEntries.h"

#include "ImagePaths.h"
#include "NamingHandler.h"
#include "shell/Predefined.h"

using image_paths::last_component;

RenamedEntries::RenamedEntries(const SaveTreeNode& tree, Kept kept, std::size_t named)
{
    written_.push_back("ISO 9660");
    if (kept.joliet)
        written_.push_back("Joliet");
    if (kept.udf)
        written_.push_back("UDF");
    if (kept.rock_ridge)
        return; // Rock Ridge holds every name whole
    // The save's own mapping, fed every entry in the save's order (added ones too: they take names).
    NamingHandler names(ISO_LEVEL);
    const auto visit = [&](const auto& self, const SaveTreeNode& node) -> void {
        const bool is_dir = node.is_folder();
        const std::string path = image_paths::normalise_add_image_path(node.iso_path);
        const std::string own = last_component(path);
        const std::string iso = names.get_iso_path(path, is_dir);
        const std::string joliet = kept.joliet ? names.get_joliet_path(path, is_dir) : std::string();
        const std::string udf = kept.udf ? NamingHandler::udf_path(path) : std::string();
        const bool whole = last_component(iso) == own || (kept.joliet && last_component(joliet) == own) ||
                           (kept.udf && last_component(udf) == own);
        if (!whole && node.source == "original") {
            ++count_;
            // As the saved image is shown: by its UDF names first, then Joliet, then ISO 9660.
            if (first_.size() < named)
                first_.emplace_back(path, kept.udf ? udf : kept.joliet ? joliet : iso);
        }
        for (const SaveTreeNode& child : node.children)
            self(self, child);
    };
    for (const SaveTreeNode& child : tree.children)
        visit(visit, child);
}
