#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "isolib/IdentBytes.h"
#include "isolib/Inode.h"
#include "isolib/LazyVector.h"
#include "isolib/RockRidge.h"

namespace isolib {

// Recording date and time of a directory record (ECMA-119 9.1.5).
struct DirectoryRecordDate {
    uint8_t years_since_1900 = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int8_t gmtoffset = 0;  // 15-minute units
};

class DirectoryRecord;

// What reading a folder from an image left out of it, so that the user can be told.
struct FolderReadLosses {
    // Records stored under the very identifier of a record read before them: no path reaches
    // them, so they are held here, in no tree and linked to no data.
    std::vector<std::shared_ptr<DirectoryRecord>> twins;
    // Why the folder's records end early (a damaged record); "" when they were read whole.
    std::string damage;
    // Rock Ridge child-link placeholders of this folder whose folder is not shown there: it is one
    // above them, shown elsewhere already, or of another name. They stay in `children`, out of the
    // Rock Ridge view.
    std::vector<DirectoryRecord*> refused_links;
    // Records that say they are folders where no folder is stored (no dot record there): damaged
    // records, held here in no tree.
    std::vector<std::shared_ptr<DirectoryRecord>> no_folder;
    // Folder records that lead back to a folder above them (a loop), or lie deeper than the tree
    // is read: held here, in no tree.
    std::vector<std::shared_ptr<DirectoryRecord>> circular;
};

// One ISO 9660 or Joliet directory record: a file, a folder, or the dot / dotdot entry of a folder.
// Records are made only through dr::make() so that a derived type can be installed process-wide.
class DirectoryRecord {
public:
    static constexpr int FILE_FLAG_EXISTENCE_BIT = 0;
    static constexpr int FILE_FLAG_DIRECTORY_BIT = 1;
    static constexpr int FILE_FLAG_ASSOCIATED_FILE_BIT = 2;
    static constexpr int FILE_FLAG_RECORD_BIT = 3;
    static constexpr int FILE_FLAG_PROTECTION_BIT = 4;
    static constexpr int FILE_FLAG_MULTI_EXTENT_BIT = 7;

    DirectoryRecord() = default;
    virtual ~DirectoryRecord() = default;
    DirectoryRecord(const DirectoryRecord&) = delete;
    DirectoryRecord& operator=(const DirectoryRecord&) = delete;

    // Links `child` into this folder, keeping `children` sorted (ECMA-119 9.3).
    // allow_duplicate: a record of an existing name is taken as the next fragment of that file.
    // check_overflow: grow data_length by one block when the records no longer fit.
    // Returns whether the folder grew.
    virtual bool _add_child(std::shared_ptr<DirectoryRecord> child, uint32_t logical_block_size,
                            bool allow_duplicate, bool check_overflow);
    // Position of the last fragment of the file whose first record of its name is child `first`.
    // A file's fragments stand together; associated files of the name may stand before and after.
    size_t chain_end(size_t first) const;
    // Recomputes each child's position in the folder's data from position `index` on.
    // Returns {blocks the records need, bytes used in the last block}.
    std::pair<uint32_t, uint32_t> _recalculate_extents_and_offsets(size_t index, uint32_t logical_block_size);

    bool is_dot() const { return file_ident.size() == 1 && file_ident[0] == '\0'; }
    bool is_dotdot() const { return file_ident.size() == 1 && file_ident[0] == '\1'; }
    bool is_dir() const { return isdir; }
    bool is_file() const { return !isdir; }
    bool is_symlink() const { return rock_ridge && rock_ridge->is_symlink(); }
    bool is_associated_file() const { return (file_flags >> FILE_FLAG_ASSOCIATED_FILE_BIT) & 1; }
    bool is_multi_extent() const { return (file_flags >> FILE_FLAG_MULTI_EXTENT_BIT) & 1; }
    // "." and ".." for the dot and dotdot records, else the stored identifier.
    std::string file_identifier() const;
    std::optional<uint32_t> extent_location() const;
    // A dotdot record describes its grandparent folder: once that folder has grown, its length
    // is read there, as the stored copy is no longer kept up to date (see dotdots_follow_growth).
    uint64_t get_data_length() const
    {
        if (is_dotdot()) {
            if (const DirectoryRecord* t = target(); t && t->dotdots_follow_growth)
                return t->data_length;
        }
        return data_length;
    }
    // The record's length on disk (33 + identifier + padding + system use bytes).
    uint32_t dr_len() const;
    // Sort order of ECMA-119 9.3 (Joliet records compare by UCS-2 code units).
    bool operator<(const DirectoryRecord& other) const;
    // The same order for bare identifiers (`a_joliet`, `b_joliet`: the records' is_joliet), so that
    // a look-up by name needs no record made for the comparison.
    static bool ident_before(std::string_view a, bool a_joliet, std::string_view b, bool b_joliet);

    // The folder record a dot or dotdot record describes (the dotdot of the root: the root).
    DirectoryRecord* target() const
    {
        if (is_dot())
            return parent;
        if (is_dotdot())
            return parent && parent->parent ? parent->parent : parent;
        return nullptr;
    }

    // Entries with Rock Ridge, by Rock Ridge name. Only folders fill the list; reading it never
    // allocates, so records can be read from several threads.
    const std::vector<DirectoryRecord*>& rr_children() const;
    std::vector<DirectoryRecord*>& mutable_rr_children() { return ensure_rare().rr_children; }
    // The next fragment of a multi-extent file; none on the last fragment.
    DirectoryRecord* data_continuation() const { return rare_ ? rare_->data_continuation : nullptr; }
    void set_data_continuation(DirectoryRecord* next)
    {
        if (next || rare_)
            ensure_rare().data_continuation = next;
    }
    // What reading this folder left out; null when nothing was.
    const FolderReadLosses* read_losses() const { return rare_ ? rare_->losses.get() : nullptr; }
    FolderReadLosses& mutable_read_losses()
    {
        Rare& rare = ensure_rare();
        if (!rare.losses)
            rare.losses = std::make_unique<FolderReadLosses>();
        return *rare.losses;
    }
    // The extent assigned by the layout of a new image, none before the first layout.
    std::optional<uint32_t> new_extent_loc() const
    {
        return has_new_extent_loc_ ? std::optional<uint32_t>(new_extent_loc_) : std::nullopt;
    }
    void set_new_extent_loc(uint32_t extent)
    {
        new_extent_loc_ = extent;
        has_new_extent_loc_ = true;
    }

private:
    // What few records carry: only folders with Rock Ridge entries or read losses, and multi-extent
    // fragments.
    struct Rare {
        std::vector<DirectoryRecord*> rr_children;
        DirectoryRecord* data_continuation = nullptr;
        std::unique_ptr<FolderReadLosses> losses;
    };
    Rare& ensure_rare()
    {
        if (!rare_)
            rare_ = std::make_unique<Rare>();
        return *rare_;
    }

public:
    // An image holds two records per file (ISO 9660 and Joliet), so the members are ordered by
    // alignment and the small ones packed: see the size check below the class.
    LazyVector<std::shared_ptr<DirectoryRecord>> children; // dot, dotdot, then entries

private:
    std::unique_ptr<Rare> rare_;

public:
    std::shared_ptr<Inode> inode;
    uint64_t data_length = 0;          // of a dotdot record: read get_data_length(), see dotdots_follow_growth
    DirectoryRecord* parent = nullptr; // the folder holding this record; none for the root
    std::unique_ptr<RockRidge> rock_ridge;
    IdentBytes file_ident;        // identifier bytes as stored; "\0" dot, "\1" dotdot
    uint32_t orig_extent_loc = 0; // extent as read from the image

private:
    uint32_t new_extent_loc_ = 0;

public:
    // Block (1-based) of the parent's data holding this record. 24 bits reach past the largest
    // folder ISO 9660 can record (a 32-bit data length in blocks of at least 512 bytes).
    uint32_t extents_to_here : 24 = 1;
    // System use bytes stored in the record itself; a record is at most 255 bytes long.
    uint32_t susp_len : 8 = 0;
    uint16_t offset_to_here = 0; // byte just past this record within that block
    DirectoryRecordDate date;
    uint8_t file_flags = 0;
    uint8_t xattr_len = 0;
    bool isdir : 1 = false;
    bool is_joliet : 1 = false; // identifier is UCS-2 (Joliet tree)
    bool is_root : 1 = false;
    // This folder grew by check_overflow at least once. From then on the dotdot records of its
    // subfolders report its current length through get_data_length() instead of having each copy
    // rewritten per new block, a pass over every child that made large folders quadratic. Until
    // then a dotdot keeps the length stored in it (as read from an image).
    bool dotdots_follow_growth : 1 = false;

private:
    bool has_new_extent_loc_ : 1 = false;
};

#if defined(__x86_64__) && defined(__GLIBCXX__)
static_assert(sizeof(DirectoryRecord) <= 120, "a directory record grew: an image holds two per file");
#endif

// The replaceable, process-wide record type ("dr.DirectoryRecord").
namespace dr {
using Factory = std::shared_ptr<DirectoryRecord> (*)();
// Installs the maker of every record created from now on (parsed or added).
void install(Factory factory);
Factory installed();
// Makes one record of the installed type.
std::shared_ptr<DirectoryRecord> make();
}  // namespace dr

}  // namespace isolib
