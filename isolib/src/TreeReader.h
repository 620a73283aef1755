#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "PyCdlibImpl.h"
#include "ZisofsStream.h"

namespace isolib {

// Whether a dot record begins at `block` of the image.
bool dot_record_at(const FileStream& img, uint64_t size, uint64_t block);
// Whether the records of a folder begin at `block`: its dot record, then its dotdot record leading
// to the folder above at `above` (for the root, to the root itself, as its dot record gives).
bool folder_records_at(const FileStream& img, uint64_t size, uint64_t block, std::optional<uint32_t> above);
// The block a folder's records begin at: past its extended attribute record, unless they are not
// found there but at the extent itself (a spoiled attribute length, as other readers take it).
uint64_t folder_records_start(const FileStream& img, uint64_t size, uint32_t extent, uint8_t xattr_blocks,
                              std::optional<uint32_t> above);

// Reads the directory trees of an image: records, their data objects and their Rock Ridge entries.
class TreeReader {
public:
    TreeReader(PyCdlib& iso, FileStream& img, uint64_t size) : iso_(iso), img_(img), size_(size) {}

    std::shared_ptr<Stream> image_stream;
    std::unordered_map<uint32_t, DirectoryRecord*> iso_dir_by_extent;
    std::vector<DirectoryRecord*> cl_records;
    std::vector<DirectoryRecord*> re_records;
    bool rr = false;           // the ISO 9660 tree carries Rock Ridge
    bool rr_signalled = false; // the root's dot record begins with an SP entry, sound or not
    size_t rr_records = 0;     // records besides the root's dot whose Rock Ridge entries were read
    uint8_t susp_skip = 0;
    std::string rr_version;
    std::optional<uint32_t> catalog_extent;
    uint64_t ce_bytes_read = 0;
    std::vector<Record>* catalog_records = nullptr;

    std::shared_ptr<DirectoryRecord> read_tree(const uint8_t* root34, bool joliet, bool with_rr);
    // Reads the Joliet tree after the ISO 9660 one. Kept, its records join the data objects of
    // the first tree and the image's lists only once the whole tree has been read, so that a tree
    // that fails to read leaves the first one exactly as it was. Not kept, they join nothing: the
    // tree goes with its last pointer, and may be read again. The oddities of the tree are noted
    // on its first reading only.
    std::shared_ptr<DirectoryRecord> read_second_tree(const uint8_t* root34, bool keep);
    // When the root says the tree carries Rock Ridge but no entry of it can be read (a damaged SP
    // entry, a skip length that misses every entry), drops what was read of it and returns true.
    bool drop_unusable_rock_ridge(DirectoryRecord& root);

private:
    PyCdlib& iso_;
    FileStream& img_;
    uint64_t size_;

    void check_extent(uint32_t extent, uint64_t len, const char* what) const;
    // The bytes of records to read of the folder `dir`, noting a recorded length that cannot be right.
    uint64_t readable_length(DirectoryRecord& dir);
    void note_oddity(const std::string& what);
    static bool starts_with_dot(const std::vector<uint8_t>& buf, uint64_t len);
    // Moves the folder `dir` past its extended attribute record, where its records follow one.
    void skip_attribute_record(DirectoryRecord& dir);
    // Takes the folder record `dir`, which cannot be read as a folder, out of its parent into the
    // parent's losses of that kind.
    void set_aside(DirectoryRecord& dir, std::vector<std::shared_ptr<DirectoryRecord>> FolderReadLosses::*into);
    // Whether a folder above `dir` is the very folder `dir` records (a loop).
    static bool inside_itself(const DirectoryRecord& dir);
    void parse_root_record(const uint8_t* root34, DirectoryRecord& root, bool joliet);
    // Why the record at `off` cannot be read (its length is impossible there); "" when it can.
    std::string record_damage(const std::vector<uint8_t>& buf, size_t off, size_t sector_end) const;
    bool fits(uint64_t extent, uint64_t len) const;
    void parse_record(const uint8_t* p, size_t len, DirectoryRecord& r, bool joliet, bool in_dir);
    // Reads the records of `dir`; false when it lacks its dot record (a damaged first record).
    template <typename Queue>
    bool parse_directory(DirectoryRecord& dir, const std::vector<uint8_t>& buf, size_t len, bool joliet, bool with_rr,
                         bool is_root_dir, size_t depth, Queue& queue);

public:
    void seal_places();
    void attach_inode(DirectoryRecord& rec);
    // Whether the data of the second tree's `rec` begins elsewhere than the first tree's data object
    // `ino` of the same extent and length (their extended attribute lengths differ), noted.
    bool starts_elsewhere(const Inode& ino, const DirectoryRecord& rec);

    struct Place {
        uint64_t key;
        std::shared_ptr<Inode> ino;
    };
    std::vector<Place> places;
    bool sealed = false;
    // What the second tree adds to the first's data objects and lists, held until it has been read.
    struct PendingLink {
        Inode* ino;
        DirectoryRecord* rec;
    };
    std::vector<PendingLink> pending_links;
    std::vector<std::shared_ptr<Inode>> pending_inodes;
    std::vector<Record> pending_catalog_records;
    std::vector<const Inode*> pending_past_end;
    std::optional<ZisofsEntry> pending_zf; // the ZF entry of the record being read

private:
    void parse_susp(const uint8_t* p, size_t len, DirectoryRecord& rec, bool root_dot);
    void note_continuation_fault(const char* fault, uint32_t block);
    std::set<std::string> ce_faults_noted;
    bool second_tree_read_ = false; // its oddities are noted already
    bool linking_ = true;           // the tree read is kept: what it links is gathered for that
    void clear_pending();
};

} // namespace isolib
