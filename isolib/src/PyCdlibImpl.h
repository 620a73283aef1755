#pragma once

// Private state of one image object, shared by the reader, the writer and the operations.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "FolderNameIndex.h"
#include "isolib/PyCdlib.h"
#include "isolib/UDFFileEntry.h"

#if ISOLIB_HAVE_UDF
#include "udf/UdfVolume.h"
#endif

namespace isolib {

class TreeReader;

struct FoundFolder {
    std::string path;
    DirectoryRecord* rec = nullptr;
};

struct FoundUdfFolder {
    std::string path;
    UDFFileEntry* rec = nullptr;
    std::string ident;                  // the folder's name, "/" for the root
    const UDFFileEntry* root = nullptr; // the tree's root when it was found
};

struct PyCdlib::Impl {
    std::shared_ptr<FileStream> image; // the opened image file
    uint64_t image_size = 0;
    bool is_new = false;
#if ISOLIB_HAVE_UDF
    std::unique_ptr<udf::UdfVolume> udf_volume; // UDF of an opened image
#endif
    std::string udf_unsupported;                // why the UDF tree of an image opened without it is not read
    std::string udf_damaged;                    // what is wrong with the UDF tree of an image opened without it
    std::string boot_catalog_damaged;           // what is wrong with the El Torito catalog, read past
    std::unique_ptr<UDFFileEntry> udf_new_root; // UDF tree of a new image
    // Rock Ridge view: folders hidden from rr_path listings (the relocation folder).
    std::unordered_set<const DirectoryRecord*> rr_hidden;
    // Child-link placeholders left out of that view: their links would loop (see ChildLinks).
    std::unordered_set<const DirectoryRecord*> rr_refused_links;
    // Fields of the opened image that could not be right and were read past, as other readers
    // do: a block size, a folder's recorded length.
    std::vector<std::string> read_oddities;
    // The Joliet tree of an opened image, until it is first needed: the reader that read the
    // ISO 9660 tree (it holds that tree's data objects by place) and the Joliet root record.
    std::shared_ptr<TreeReader> joliet_reader;
    std::vector<uint8_t> joliet_root_bytes;
    std::string joliet_error;               // why the Joliet tree could not be read
    std::atomic<bool> joliet_failed{false}; // it was tried, and could not be read
    // The primary descriptor's root could not be read; its tree stands empty beside the others.
    bool iso9660_unreadable = false;
    std::mutex joliet_mutex;
    std::atomic<bool> joliet_deferred{false}; // a reader waits above (or its tree failed to read)
    // The folder found last by path in the ISO 9660 and in the Joliet tree. Adding many files to
    // one folder looks it up once per file; records leave a tree only through release_folder,
    // which forgets it, so the answer stays right until the trees are replaced (close() makes a fresh Impl).
    FoundFolder last_iso_folder, last_joliet_folder;
    // The same for the Rock Ridge view of an opened image and for the UDF tree; a look-up below
    // the folder found last starts there.
    FoundFolder last_rr_folder;
    FoundUdfFolder last_udf_folder;
    // The data objects whose bytes lie past the end of the image file (an image cut short).
    std::unordered_set<const Inode*> past_end;
    // The root announced Rock Ridge, but none of its entries could be read: the image is read without it.
    bool rock_ridge_unreadable = false;
    std::mutex found_mutex;
    // release_folder was called: the image is a save's source, let go of folder by folder.
    bool released = false;
    // Large folders by the names a look-up accepts besides the stored identifiers.
    FolderNameIndex name_index;
};

// Limits that keep a hostile image from costing unbounded time or memory.
namespace limits {
constexpr size_t max_depth = 4096;
constexpr size_t max_ce_hops = 64;
constexpr size_t max_susp_bytes = 64 * 1024;
constexpr size_t max_vd_sectors = 256;
constexpr uint64_t max_directory_bytes = 64ULL << 20;
constexpr uint64_t max_ce_bytes_per_image = 1ULL << 30;
} // namespace limits

} // namespace isolib
