#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace isolib::udf {

// Writes a UDF 2.60 file system (metadata partition with a duplicate mirror, extended file entries) into
// the sectors of an image that the image object streams front to back. The file data is the image
// object's: UDF entries point at the very sectors its ISO 9660 and Joliet records use.
class UdfWriter {
public:
    struct Node {
        std::string name; // UTF-8; empty for the root
        bool is_dir = false;
        uint64_t size = 0;           // whole file length (a file over 4 GiB is ONE node)
        int64_t mtime = 0;           // unix seconds
        uint32_t permissions = 0;    // 0: read (and search) for all
        uint32_t uid = 0xFFFFFFFF, gid = 0xFFFFFFFF;
        uint32_t data_lba = 0;       // absolute sector where the file's bytes start (contiguous)
        std::vector<Node*> children; // folders: in the order to write identifiers
    };
    struct Options {
        std::string volume_identifier;
        std::string volume_set_identifier;
        std::string application_identifier;
        uint16_t revision = 0x0260;
        int64_t recording_time = -1; // unix seconds of the descriptors' dates; -1: now
    };
    struct Range {
        uint32_t first;
        uint32_t count;
    };

    static constexpr uint32_t anchor_lba = 256;
    static constexpr uint32_t main_vds_lba = 32;
    static constexpr uint32_t reserve_vds_lba = 48;
    static constexpr uint32_t vds_sectors = 16;
    static constexpr uint32_t lvid_lba = 64;
    // The metadata file and its mirror are allocated in units of this many blocks.
    static constexpr uint32_t allocation_unit = 32;

    // Throws PyCdlibInvalidInput for a name that no CS0 identifier can hold. Revision 0x0250 is kept;
    // any other is written as 0x0260.
    UdfWriter(Options options, Node* root);

    void plan_head(uint32_t first_vrs_lba);
    uint32_t partition_start() const { return anchor_lba + 1; }
    uint32_t metadata_sectors() const;
    void finish(uint32_t total_sectors);
    uint32_t tail_sectors() const { return 1; }
    std::vector<Range> owned_ranges() const;
    void render(uint32_t lba, uint8_t* out2048) const;

    // Where things went, for checks: metadata partition block of a node's file entry, and the
    // physical-partition blocks of the metadata file and mirror contents.
    uint32_t metadata_blocks() const { return meta_blocks_; }
    uint32_t metadata_file_block() const { return allocation_unit; }
    uint32_t metadata_mirror_block() const { return allocation_unit + meta_blocks_; }
    uint32_t file_count() const { return files_; }
    uint32_t dir_count() const { return dirs_; }
    // Renders the extended file entry of node number i (breadth-first order, 0 = root); a file with
    // more descriptors than one entry holds continues in allocation extent blocks right after it.
    void render_file_entry(size_t i, uint8_t* out2048) const;
    size_t node_count() const { return nodes_.size(); }
    uint32_t file_entry_block(size_t i) const { return nodes_[i].fe_block; }
    uint32_t used_metadata_blocks() const { return used_blocks_; }
    const Node* node(size_t i) const { return nodes_[i].node; }

private:
    struct Planned {
        Node* node;
        uint32_t parent;      // index of the parent (the root is its own parent)
        uint32_t first_child; // children are contiguous in breadth-first order
        uint32_t child_count;
        uint32_t fe_block;   // metadata partition block of the extended file entry
        uint32_t fid_offset; // offset of this node's identifier in the parent's directory
        uint32_t dir_length; // folders: bytes of identifiers (the parent entry first)
        uint32_t subdirs;
    };

    void plan_tree();
    uint64_t unique_id(size_t i) const { return i == 0 ? 0 : 15 + i; }
    size_t fid_length(size_t i) const;
    void render_fid(size_t i, bool parent_entry, uint32_t location, uint8_t* out) const;
    void put_data_ads(size_t i, uint64_t first, uint64_t count, uint8_t* out) const;
    void render_allocation_extent(size_t i, uint32_t j, uint8_t* out) const;
    void render_metadata_block(uint32_t block, uint8_t* out) const;
    void render_vds_descriptor(uint32_t index, uint32_t lba, uint8_t* out) const;
    void render_lvid(uint8_t* out) const;
    void render_anchor(uint32_t lba, uint8_t* out) const;
    void render_metadata_file_entry(bool mirror, uint32_t block, uint8_t* out) const;
    uint32_t physical_length() const { return total_sectors_ - partition_start(); }

    Options options_;
    Node* root_;
    std::vector<Planned> nodes_;
    uint32_t used_blocks_ = 0; // metadata partition blocks in use
    uint32_t meta_blocks_ = 0; // metadata file length in blocks (whole allocation units)
    uint32_t files_ = 0;
    uint32_t dirs_ = 0;
    uint32_t first_vrs_lba_ = 0;
    uint32_t total_sectors_ = 0;
    bool head_planned_ = false;
    bool finished_ = false;
};

} // namespace isolib::udf
