/*
 * Keeps the working state of one image write and defines the small size and classification helpers
 * it rests on. A run plans first, then reports the planned size, then streams, so the block
 * numbers held in the trees, slots and file runs must be final before output starts. Folder
 * records are looked up by address, which ties a Writer to an image whose trees stay unchanged
 * while it works.
 */
#pragma once

// The writer's private parts, shared by its layout, record and streaming files.
#include <atomic>
#include <ctime>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Codec.h"
#include "PyCdlibImpl.h"
#include "RockRidgeWriter.h"
#include "isolib/Utils.h"

#if ISOLIB_HAVE_UDF
#include "udf/UdfWriter.h"
#endif

namespace isolib::writer {

using namespace codec;

// Rounds up to whole blocks of 2048: 0 bytes need 0 blocks, 2048 need 1 and 2049 need 2.
inline uint32_t blocks_for(uint64_t bytes) { return uint32_t((bytes + sector_size - 1) / sector_size); }

// Length of a directory record before its system use area: 33 fixed bytes, the identifier, and a
// pad byte when the identifier's length is even, so the sum is always even. A 1-byte identifier
// gives 34, a 12-byte one 33 + 12 + 1 = 46.
inline uint32_t base_len(std::string_view ident)
{
    return 33 + uint32_t(ident.size()) + ((ident.size() % 2 == 0) ? 1 : 0);
}

struct Dir {
    Dir(DirectoryRecord* r, uint32_t n, uint32_t p) : rec(r), number(n), parent_number(p) {}
    DirectoryRecord* rec;
    uint32_t number;         // path table number (1 = root)
    uint32_t parent_number;
    uint32_t lba = 0;
    uint32_t size = 0;       // bytes, whole blocks
    uint32_t subdirs = 0;
    // Continuation areas of this folder's records, in the blocks right after its extent.
    std::vector<const DirectoryRecord*> ce_recs;
    uint32_t ce_lba = 0, ce_blocks = 0;
};

struct CeSlot {
    uint32_t lba = 0, offset = 0, len = 0;
};

struct Tree {
    bool joliet = false;
    std::vector<Dir> dirs;
    std::unordered_map<const DirectoryRecord*, uint32_t> index;  // folder record -> dirs index
    uint32_t pt_size = 0;
    uint32_t pt_l = 0, pt_m = 0;
};

// Position and identity must both match: a dot record anywhere but first, or a dotdot anywhere but
// second, counts as a plain entry. The root's dot is a kind of its own because the SP entry that
// announces Rock Ridge belongs there.
inline rrw::Kind kind_of(const DirectoryRecord& c, const DirectoryRecord& dir, size_t index)
{
    if (index == 0 && c.is_dot())
        return dir.is_root ? rrw::Kind::root_dot : rrw::Kind::dot;
    if (index == 1 && c.is_dotdot())
        return rrw::Kind::dotdot;
    return rrw::Kind::entry;
}

inline std::string trim(const std::string& s)
{
    // The explicit length 2 keeps the NUL in the set; without it the literal would end at the
    // blank and NUL padding would stay.
    size_t e = s.find_last_not_of(std::string(" \0", 2));
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

class Writer {
public:
    // The image, output, progress callback and stop flag are held by reference or pointer, so they
    // must outlive the Writer.
    Writer(PyCdlib& iso, Stream& out, const ProgressFn& progress, const std::atomic<bool>* stop, bool udf_new)
        : iso_(iso), raw_out_(out), progress_(progress), stop_(stop), udf_new_(udf_new) {}

    void run(const std::function<void(uint64_t image_bytes)>& before_first_byte)
    {
        plan();
        // An exception from the callback leaves before stream() is entered. The total is widened
        // first, since 2097152 blocks of 2048 already overflow 32 bits.
        if (before_first_byte)
            before_first_byte(uint64_t(total_) * sector_size);
        stream();
    }

private:
    PyCdlib& iso_;
    Stream& raw_out_;
    const ProgressFn& progress_;
    const std::atomic<bool>* stop_;
    bool udf_new_;
    Tree iso_tree_, joliet_tree_;
    std::unordered_map<const DirectoryRecord*, CeSlot> ce_;
    uint32_t joliet_lba_ = 0, evd_lba_ = 0, term_lba_ = 0;
    struct FilePiece {
        Inode* ino;
        uint32_t lba, count;
    };
    std::vector<FilePiece> files_;
    uint32_t total_ = 0;
    // Read once at construction, so everything that uses it within one image gets the same time.
    std::time_t now_ = utils::current_time();
#if ISOLIB_HAVE_UDF
    // A deque leaves its elements in place as it grows at the ends, so Node pointers like those in
    // udf_map_ stay valid.
    std::deque<udf::UdfWriter::Node> udf_nodes_;
    std::unordered_map<const UDFFileEntry*, udf::UdfWriter::Node*> udf_map_;
    std::unique_ptr<udf::UdfWriter> udf_;
#endif

    bool rr() const { return !iso_.rock_ridge.empty(); }

    // Sizes of the system use area of one ISO 9660 record.
    rrw::Sizes rr_sizes(const DirectoryRecord& c, rrw::Kind kind) const;
    void size_directories(Tree& t);
    void plan();
#if ISOLIB_HAVE_UDF
    void build_udf_tree();
#endif

    // ---------------------------------------------------------------- serialising

    void put_record(uint8_t* p, const DirectoryRecord& c, uint32_t extent, uint32_t length, uint8_t flags,
                    const std::string& ident, const std::string& susp);
    const Dir& dir_of(const Tree& t, const DirectoryRecord* rec) const;
    RockRidge default_rr(uint32_t mode) const;
    void render_directory(const Tree& t, const Dir& d, std::vector<uint8_t>& buf);
    void render_path_table(const Tree& t, bool big_endian, std::vector<uint8_t>& buf);
    void render_vd(const VolumeDescriptor& vd, uint8_t type, uint8_t version, const Tree& t, bool joliet, uint8_t* s);

    // ---------------------------------------------------------------- streaming

    // One run of blocks to write (16 bytes: an image of many files has one per file).
    struct Piece {
        enum Kind : uint8_t { vd, udf, pt, dir, joliet_dir, ce, file } kind;
        uint32_t lba, count;
        uint32_t index; // meaning depends on kind
    };

    void stream();
};

}  // namespace isolib::writer
