#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "PyCdlibImpl.h"
#include "ZisofsStream.h"

namespace isolib {

// Reads the directory trees of an image: records, their data objects and their Rock Ridge entries.
class TreeReader {
public:
    TreeReader(PyCdlib& iso, FileStream& img, uint64_t size) : iso_(iso), img_(img), size_(size) {}

    std::shared_ptr<Stream> image_stream;
    std::unordered_map<uint32_t, DirectoryRecord*> iso_dir_by_extent;
    std::vector<DirectoryRecord*> cl_records;
    std::vector<DirectoryRecord*> re_records;
    bool rr = false;           // the ISO 9660 tree carries Rock Ridge
    uint8_t susp_skip = 0;
    std::string rr_version;
    std::optional<uint32_t> catalog_extent;
    uint64_t ce_bytes_read = 0;
    std::vector<Record>* catalog_records = nullptr;

    std::shared_ptr<DirectoryRecord> read_tree(const uint8_t* root34, bool joliet, bool with_rr);

private:
    PyCdlib& iso_;
    FileStream& img_;
    uint64_t size_;

    void check_extent(uint32_t extent, uint64_t len, const char* what) const;
    void parse_record(const uint8_t* p, size_t len, DirectoryRecord& r, bool joliet, bool in_dir);
    template <typename Queue>
    void parse_directory(DirectoryRecord& dir, const std::vector<uint8_t>& buf, size_t len, bool joliet, bool with_rr,
                         bool is_root_dir, size_t depth, Queue& queue);

public:
    void seal_places();
    void attach_inode(DirectoryRecord& rec);

    struct Place {
        uint64_t key;
        std::shared_ptr<Inode> ino;
    };
    std::vector<Place> places;
    bool sealed = false;
    std::optional<ZisofsEntry> pending_zf;  // the ZF entry of the record being read

private:
    void parse_susp(const uint8_t* p, size_t len, DirectoryRecord& rec, bool root_dot);
};

}  // namespace isolib
