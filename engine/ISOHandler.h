#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "EntryMetadata.h"
#include "EntryNames.h"
#include "FolderNames.h"
#include "ISOType.h"
#include "IsoInfo.h"
#include "IsoListingNode.h"
#include "NamingHandler.h"
#include "OutsideData.h"
#include "SaveTreeNode.h"

#include <isolib/Record.h>

namespace isolib {
class PyCdlib;
class Stream;
} // namespace isolib
class LocalFolder;
struct ExtractionRun;
class OpenedImageFiles;

// What ISOHandler::_get_record tells of one record of the open image.
struct IsoRecordInfo {
    bool is_dir = false;
    bool is_symlink = false; // a link, device, FIFO or socket: no file the editor keeps
    std::uint64_t data_length = 0;
};

// The engine's object for one image at a time: the ISO library object, the
// format flags, the image information and the name mapping of a new image.
// Used by one thread at a time; no locks.
class ISOHandler {
public:
    ISOHandler();
    ~ISOHandler();
    ISOHandler(const ISOHandler&) = delete;
    ISOHandler& operator=(const ISOHandler&) = delete;

    // True while the library object holds an image.
    bool is_opened() const;
    // Opens `file_path` (closing a held image first), sets the flags, reloads
    // iso_info and lists the whole tree. Returns (root entries, files, folders).
    // Throws std::runtime_error "Failed to open ISO file:\n\n..."; no image is held then,
    // and the flags, iso_info and iso_formats keep the values they had before the call.
    std::tuple<std::vector<IsoListingNode>, std::size_t, std::size_t> open_iso(const std::string& file_path);
    // Listing of one folder in the preferred name space; empty after a logged error.
    std::vector<IsoListingNode> _get_directory_contents(const std::string& dir_path);
    // The name space of listing, look-up and extraction: forced_space when set,
    // else the preferred one the held image has.
    entry_names::Space _name_space() const;
    std::vector<IsoListingNode> _list_folder(const std::string& dir_path, const std::string& raw_dir,
                                             entry_names::Space space);
    struct ListedFolder;
    void _open_listed_folder(std::vector<ListedFolder>& open, std::string dir_path, std::string raw_dir,
                             entry_names::Space space);
    // Lists one entry of `f`'s folder: a file into its result; a folder's node waits in `f`, and its
    // stored path comes back, for its own listing to run first. "" for a file or an entry left out.
    std::string _list_entry(ListedFolder& f, const FolderNames::Child& child);
    // The path as the library finds it: each shown name back to its stored form.
    // Throws isolib::PyCdlibInvalidInput when a component is not there.
    std::string _raw_path(const std::string& path) const;
    std::string _raw_component(const std::string& raw_parent, const std::string& name, entry_names::Space space) const;
    void _note_refused(const std::string& shown_path);
    // Counts a listed file that cannot be read: past the end of an image cut short (listed, counted),
    // placed by a damaged record past the end of a whole image or in a compression the library does
    // not read (left out, counted). True when it is left out.
    bool _note_unreadable(const isolib::Record& rec, const std::string& shown_path);
    // How many paths a message names before it says "and N more".
    static constexpr std::size_t named_at_most = 5;
    // Counts one more path in `count`, keeping it in `names` while fewer than named_at_most are.
    static void _note_named(std::size_t& count, std::vector<std::string>& names, const std::string& path);
    // "a, b, c and 4 more": the first names of `count`.
    static std::string _named_list(std::size_t count, const std::vector<std::string>& names);
    // "3" + `many` + the named list + "." ("1" + `one` ...); "" for none.
    static std::string _counted_list(std::size_t count, const char* one, const char* many,
                                     const std::vector<std::string>& names);

    // Extraction through the name space of _name_space(), by the names the
    // listing shows. `target_dir` is the target of every source itself.
    // Entries with unusable names and links, devices, FIFOs and sockets are skipped with a warning;
    // nothing is written through a symbolic link at the target. The third
    // argument is not read.
    // An entry that cannot be written (a name the disk refuses, something in the way, damaged
    // data) costs that entry alone: it is logged once and named in extraction_skipped, the others
    // are written, and the call then throws ExtractionIncomplete. Each file and folder takes the
    // permissions and time its records give (ExtractedMetadata), a folder once its contents are in.
    // A set `*stop` (asked before each entry and each block written) ends the
    // extraction with isolib::PyCdlibStopped; the file being written is removed,
    // and no later entry is written. Null never stops.
    void extract_files(const std::vector<std::string>& source_paths, const std::string& target_dir,
                       std::string_view unused = {}, const std::atomic<bool>* stop = nullptr);
    // One path as text is one source (a braced list always picks the list form).
    template <typename S>
    requires std::same_as<S, std::string>
    void extract_files(const S& source_path, const std::string& target_dir, std::string_view unused = {},
                       const std::atomic<bool>* stop = nullptr)
    {
        extract_files(std::vector<std::string>{source_path}, target_dir, unused, stop);
    }
    void extract_files(const char* source_path, const std::string& target_dir, std::string_view unused = {},
                       const std::atomic<bool>* stop = nullptr)
    {
        extract_files(std::vector<std::string>{std::string(source_path)}, target_dir, unused, stop);
    }
    void extract_to(const std::string& source_path, const std::string& target_path,
                    const std::atomic<bool>* stop = nullptr);
    void extract_file(const std::string& iso_path, const std::string& target_path,
                      const std::atomic<bool>* stop = nullptr);
    void extract_directory(const std::string& iso_path, const std::string& target_path,
                           const std::atomic<bool>* stop = nullptr);
    // Copies the applied permissions and time of `local_path` from the image entry `iso_path`
    // (a folder the caller created and filled itself); throws std::runtime_error.
    void apply_extracted_metadata(const std::string& iso_path, const std::string& local_path);
    // The steps of the calls above: `rec` is the entry's record; `run` holds its path as shown and
    // its stored form (see _raw_path). _write_file throws its failure in plain words; the others
    // note theirs.
    void _extract_entry(const std::string& source_path, const std::string& target_path, const std::atomic<bool>* stop);
    void _write_file(ExtractionRun& run, const isolib::Record& rec, LocalFolder& folder, const std::string& name);
    void _extract_file_entry(ExtractionRun& run, const isolib::Record& rec, LocalFolder& folder,
                             const std::string& name);
    void _extract_folder(ExtractionRun& run, const isolib::Record& rec, LocalFolder& folder);
    // Logs the failure of the entry `iso_path` once and names it in extraction_skipped.
    void _note_extract_failure(const std::string& iso_path, const std::string& reason);
    // Throws ExtractionIncomplete when an entry of this call failed.
    void _finish_extraction() const;

    // Stores the list and sets has_joliet, has_rr, has_udf (and their iso_info keys) from it.
    void set_iso_formats(const std::vector<ISOType>& formats);

    // Adding to the new image the library object holds, under every enabled name space.
    void add_directory(const std::string& full_dir_path, const std::string& iso_path);
    void add_file(const std::string& full_file_path, const std::string& iso_path);
    // Adds the file `iso_path` of the image that `image` holds, under the same path and with the
    // modes, owners and times its records give: its data is read from that image when this one is
    // written, so `image` must hold it unchanged till then. Throws std::runtime_error naming the
    // entry when it cannot be read.
    void add_image_file(ISOHandler& image, const std::string& iso_path);
    // The same for a folder; its content is added on its own.
    void add_image_directory(ISOHandler& image, const std::string& iso_path);
    // The root folder of the new image takes what the root of `image` says of it.
    void keep_image_root(ISOHandler& image);
    // For a save whose source is the held image and which closes it once written: lets go of the
    // records below the folder `iso_path` (shown path), every entry below it being in the new image.
    // The files taken keep their data; a later look-up below the folder finds nothing. A folder
    // that cannot be found is kept.
    void release_folder(const std::string& iso_path);
    // The shown path of the file of the held image whose data holds byte `offset` of its file; ""
    // when none does. A walk of the whole tree, for a message; once folders were let go, of the
    // tree read again from the image's file.
    std::string _shown_path_of_data(std::uint64_t offset);
    struct ImageEntry {
        std::shared_ptr<isolib::Stream> data; // read on demand; null when not asked for
        EntryMetadata metadata;
    };
    // The entry of the held image at a shown path.
    ImageEntry _image_entry(const std::string& iso_path, bool with_data);
    void _ensure_rr_parent_exists(const std::string& parent_path);
    // The entry's name in every enabled name space (Rock Ridge parents made first).
    struct AddNames {
        std::string iso9660;
        std::optional<std::string> joliet;
        std::optional<std::string> rr_name;
        std::optional<std::string> udf;
    };
    AddNames _add_names(const std::string& iso_path, bool is_dir);
    // Empties the name mapping, then writes the identifiers of iso_info into the
    // new image's volume descriptors.
    void _apply_iso_info();
    // Builds a new image from `tree_data` and writes it (library new, identifiers, adds, write, close).
    void save_iso(const std::string& output_file, const SaveTreeNode& tree_data);
    void save_editing_iso(const std::string& output_file);
    // Adds every node below the root, depth first, each folder before its contents.
    void add_files_and_directories(const SaveTreeNode& tree_data);
    // Closes the library object's image and drops the object; a second call does nothing.
    void close();

    // Refreshes iso_info from the held image; returns it, or nullptr when the
    // handler holds no library object or reading failed (logged).
    IsoInfo* load_iso_info();
    // UTF-8 text, trimmed of Unicode white space; "" when not valid UTF-8.
    static std::string _safe_decode(std::string_view data);
    // (files, folders) below `items`.
    static std::pair<std::size_t, std::size_t> _count_items(const std::vector<IsoListingNode>& items);
    // The record of `path` in the preferred name space; nothing after a logged error.
    std::optional<IsoRecordInfo> _get_record(const std::string& path);

    // Existing local files that extracting `source_paths` into `target_dir`
    // (each under its last component) would overwrite.
    std::pair<bool, std::vector<std::string>> check_conflicts(const std::vector<std::string>& source_paths,
                                                              const std::string& target_dir);
    std::vector<std::string> _check_directory_conflicts(const std::string& iso_path, const std::string& target_path);

    // Merges any record into iso_info; flags are not changed.
    void set_iso_info(const IsoInfoUpdate& info_dict);
    void set_iso_info(const IsoInfo& info_dict);
    // The live record, not a copy.
    IsoInfo& get_iso_info();
    const IsoInfo& get_iso_info() const;
    // iso_formats from the flags: JOLIET, UDF, ROCK_RIDGE (as set), ISO9660.
    void update_iso_formats();

    // UTF-8 bytes of `text` cut at a character boundary to at most `length`
    // bytes, padded with spaces to exactly `length`.
    static std::string _pad_identifier(const std::string& text, std::size_t length);

    // The library object (a Patch_PyCdlib); null after close().
    std::unique_ptr<isolib::PyCdlib> iso;
    int iso_level;
    NamingHandler naming_handler;
    bool has_iso9660 = true;
    bool has_joliet = false;
    bool has_rr = false;
    bool has_udf = false;
    std::vector<ISOType> iso_formats{ISOType::ISO9660};
    IsoInfo iso_info;
    // Lists and extracts in this name space instead of the preferred one.
    std::optional<entry_names::Space> forced_space;

    // What the last listing could not show, so that the user can be told.
    struct LeftOut {
        std::size_t refused = 0;                // names that cannot be used ("", ".", "..", "/", NUL)
        std::vector<std::string> refused_names; // the first few of them, as paths
        std::size_t special = 0;                // links, devices, FIFOs, sockets
        std::size_t damaged = 0;                // folders whose records end at a damaged one
        std::vector<std::string> damaged_names; // the first few of them, as paths
        std::size_t compressed = 0;             // files compressed in a way the library does not read
        std::vector<std::string> compressed_names;
        std::size_t past_end = 0; // listed files whose data lies past the end of the image
        std::vector<std::string> past_end_names;
        std::size_t twins = 0; // second entries under a name their folder already shows
        std::vector<std::string> twin_names;
        std::size_t bad_extent = 0; // files of a whole image whose records point past its end
        std::vector<std::string> bad_extent_names;
        std::size_t xattrs = 0; // entries carrying extended attributes or ACLs (AAIP)
        std::vector<std::string> xattr_names;
        std::size_t checksums = 0; // entries carrying MD5 checksums (AAIP)
        std::vector<std::string> checksum_names;
        std::size_t looped = 0; // Rock Ridge child links leading back up their own path
        std::vector<std::string> looped_names;
        std::size_t no_folder = 0; // damaged records saying "folder" where no folder is stored
        std::vector<std::string> no_folder_names;
        std::size_t circular = 0; // folder records leading back to a folder above them
        std::vector<std::string> circular_names;
        // ISO 8859-1 names longer than 255 bytes in UTF-8, the form a save writes them in
        std::size_t lengthened = 0;
        std::vector<std::string> lengthened_names;
    };
    LeftOut left_out;
    // What the listing left out, one paragraph each (unusable names, damaged folders); "" when
    // nothing was.
    std::string left_out_message() const;
    // One message per kind of entry the listing left out, each with whether it speaks of a single
    // entry, in the order both warnings give them.
    std::vector<std::pair<std::string, bool>> _left_out_parts() const;
    // What the opened file holds outside its file tree (partition tables, appended partitions).
    OutsideData outside_data;
    // Whether save_warnings also reads the name spaces the listing did not show: a save's
    // check, which costs a read of those trees; what the open found alone costs nothing.
    enum class NameSpaces { shown_only, all };
    // One message on an image cut short, naming how many listed files lie past its end; "" for a
    // whole image.
    std::string short_image_message() const;
    // One message on a UDF tree of a kind not read or damaged, passed by so that the image opened
    // through its other trees; "" otherwise. The title names which of the two it is.
    std::string udf_passed_by_message() const;
    std::string udf_passed_by_title() const;
    // One message on an El Torito boot catalog that cannot be read, whose boot records were passed
    // by while the files were read; "" otherwise.
    std::string boot_records_message() const;
    // One message on the entries of a UDF tree (of an image of UDF alone) that damage cost, each
    // named with what is wrong; "" when there are none.
    std::string udf_losses_message() const;
    // One message on Rock Ridge data that the root announces but that cannot be read, passed by for
    // the next name space; "" otherwise.
    std::string rock_ridge_passed_by_message() const;
    // One message on fields of the image that could not be right and were read past (a block
    // size, a folder's length); "" for a sound image.
    std::string odd_fields_message() const;
    // Why `tree` cannot be saved: the files it keeps from the held image whose data lies past the
    // end of the image, named. "" when it can. Asked before a save starts any work.
    std::string save_refusal(const SaveTreeNode& tree) const;
    // The same for a save of the whole listing of the held image (Save As with no edits).
    std::string save_refusal(const std::vector<IsoListingNode>& listing) const;
    // The entries the last extraction could not write (data past the end of the image, a compression
    // the library does not read, a name the disk refuses, something in the way), each as its shown
    // path with the reason; the others were written.
    std::vector<std::string> extraction_skipped;
    // Counts a listed entry whose Rock Ridge data carries what a save drops (extended attributes,
    // ACLs, MD5 checksums); the root's own, once per listing.
    void _note_attributes(const isolib::Record& rec, const std::string& shown_path);
    void _note_root_attributes();
    // One message each on the entries carrying extended attributes or ACLs and MD5 checksums.
    std::vector<std::string> attributes_messages() const;
    std::string first_extract_reason; // the reason of extraction_skipped's first entry
    // Why the listed file `rec` cannot be read, for a message; "" when it can.
    std::string _unreadable_reason(const isolib::Record& rec) const;

    // What a save of the held image cannot keep, one message each (boot
    // records, links and the like, unusable names, twins, damaged records, data outside the
    // file tree, extended attributes, ACLs and checksums, entries only other name spaces hold);
    // empty when nothing is lost.
    // Given the tree the save writes, also the names it writes otherwise (renamed_message).
    std::vector<std::string> save_warnings(NameSpaces read = NameSpaces::all, const SaveTreeNode* tree = nullptr) const;
    // One message on the entries of the opened image in `tree` whose names no name space the save
    // keeps holds whole, so that it writes them otherwise; "" when none.
    std::string renamed_message(const SaveTreeNode& tree) const;
    // One message on the entries that only name spaces besides the shown one hold; "" when none.
    // Read once per opened image.
    std::string hidden_entries_message() const;

    // Drops what look-ups keep of the held image, before it changes.
    void _forget_looked_up();

private:
    std::string refused_message() const;
    std::string twins_message() const;
    std::string bad_extent_message() const;
    // True when the image file is shorter than its volume: files past its end are cut off, not damaged.
    bool _cut_short() const;
    std::string damaged_message() const;
    std::string compressed_message() const;
    std::string looped_message() const;
    std::string no_folder_message() const;
    std::string circular_message() const;
    // The ISO 8859-1 names a save writes in UTF-8 past 255 bytes, named; "" when none are.
    std::string lengthened_message() const;
    void _note_damaged(const std::string& shown_path, const std::string& damage);
    // save_refusal over the files `each_file` names, by their shown paths.
    std::string
    _past_end_refusal(const std::function<void(const std::function<void(const std::string&)>&)>& each_file) const;

    struct LookedUpFolder;
    // The folder names of the last look-up that needed them; dropped whenever the image changes.
    mutable std::unique_ptr<LookedUpFolder> looked_up_;
    struct LookedUpPath;
    // The stored form of the path resolved last, part by part; dropped whenever the image changes.
    mutable std::unique_ptr<LookedUpPath> looked_up_path_;
    mutable std::optional<std::string> hidden_entries_; // hidden_entries_message, once read
    // What the files this new image takes from an opened one are read through (add_image_file).
    std::shared_ptr<OpenedImageFiles> image_files_;
    std::string opened_path_; // the file the held image was opened from
    bool released_ = false;   // release_folder let go of records of the held image
};
