#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "NameSet.h"

// Maps the user-visible paths of an image being built to ISO 9660 paths
// (upper case, A-Z 0-9 _, cut to the level's lengths, unique per folder) and to
// Joliet paths (names kept, shortened past 64 UTF-16 units, unique per folder).
// All texts are UTF-8; ISO 9660 lengths count code points.
class NamingHandler {
public:
    explicit NamingHandler(int level);

    // ISO 9660 path ("/A/B.TXT") of image path `rel_path`; names and records
    // every component not named before.
    std::string get_iso_path(const std::string& rel_path, bool is_directory);
    // ISO 9660 name of component `name` in the folder `parent_path` (user-visible
    // path below the root, no leading "/", "" for the root); records it.
    std::string get_unique_name(const std::string& parent_path, const std::string& name, bool is_dir = false);
    // Mapped form of one component, regardless of other names.
    std::string sanitize_filename(const std::string& filename, bool is_dir = false) const;
    // Next generated name for a non-ASCII component: DIR000.., FILE000<ext>..
    std::string generate_non_ascii_name(bool is_dir = false, const std::string& original_ext = {});
    static bool is_ascii(const std::string& s);
    // Stores the last component of `iso_path` as the name of folder `original_path`.
    void record_created_directory(const std::string& original_path, const std::string& iso_path);

    // Joliet path of image path `path`. A folder keeps one Joliet name everywhere;
    // two entries of one folder never get the same Joliet name.
    std::string get_joliet_path(const std::string& path, bool is_directory = false);

    // UDF name of component `component`: whole where UDF holds it (254 Latin-1 characters, else 127
    // UTF-16 units), else its start, "_1" and its extension.
    static std::string udf_name(const std::string& component);
    // UDF path of image path `image_path` ("/a/b"), each component by udf_name.
    static std::string udf_path(const std::string& image_path);

    // Empties every record, as a fresh handler of the same level has them.
    void reset();

    int level;
    // Keyed by folder path and looked up once or twice per added entry: hashed, not ordered.
    std::unordered_map<std::string, NameSet> used_names;
    std::map<std::string, int> non_ascii_counter;
    std::unordered_map<std::string, std::string> created_directories;
    // Joliet counterparts, keyed like the ones above.
    std::unordered_map<std::string, NameSet> used_joliet_names;
    std::unordered_map<std::string, std::string> created_joliet_directories;

private:
    std::string iso_component(const std::string& parent, const std::string& comp, bool folder);
    std::string joliet_component(const std::string& parent, const std::string& comp, bool folder);

    // The whole ISO 9660 and Joliet paths of the folders named so far, keyed like
    // created_directories: an entry of a known folder is named in the time of its own
    // name, not of its depth (a deep chain would otherwise cost the cube of its depth).
    std::unordered_map<std::string, std::string> iso_folder_paths_;
    std::unordered_map<std::string, std::string> joliet_folder_paths_;
};
