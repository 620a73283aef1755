#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ByteSource.h"
#include "UdfLayout.h"
#include "UdfVolume.h"

namespace isolib::udf {

namespace reader {

// Room for the largest logical block read; a block of the image's own size fills its start.
constexpr uint32_t max_block_size = 4096;
using Sector = std::array<uint8_t, max_block_size>;

struct PartitionDesc {
    uint32_t vdsn = 0;
    uint32_t start = 0;
    uint32_t length = 0;
};

struct RawAd {
    uint32_t length; // bytes
    uint8_t type;    // 0 recorded, 1 allocated only, 2 neither, 3 continuation
    uint32_t block;
    uint16_t partition;
};

struct Entry {
    uint8_t file_type = 0;
    uint16_t ad_type = 0;
    uint32_t permissions = 0;
    uint32_t uid = 0xFFFFFFFF, gid = 0xFFFFFFFF;
    uint64_t info_len = 0;
    int64_t mtime = 0;
    uint64_t unique_id = 0;
    std::vector<RawAd> ads;
    std::string embedded;
};

} // namespace reader

// Reads the volume descriptors, the partitions and the file tree of one image.
class UdfTreeReader {
public:
    using Sector = reader::Sector;
    using PartitionDesc = reader::PartitionDesc;
    using RawAd = reader::RawAd;
    using Entry = reader::Entry;

    explicit UdfTreeReader(const ByteSource& src) : src_(src) {}

    std::unique_ptr<UdfVolume> run();
    bool anchor_found()
    {
        Sector anchor;
        return find_anchor(anchor);
    }

private:
    struct MetaRun {
        uint64_t first;  // metadata block
        uint64_t sector; // absolute sector
        uint64_t count;  // blocks
    };
    struct Map {
        enum Kind { physical, metadata } kind = physical;
        uint16_t partition_number = 0;
        uint32_t file_location = 0;
        uint32_t mirror_location = 0;
        std::vector<MetaRun> runs;
    };
    struct Vds {
        bool have_pvd = false, have_lvd = false;
        bool lvd_fits = false; // the logical volume's block size is that of the anchor's blocks
        uint32_t pvd_vdsn = 0, lvd_vdsn = 0;
        Sector pvd{}, lvd{};
        std::map<uint16_t, PartitionDesc> partitions;
    };

    void read_sector(uint64_t lba, uint8_t* out) const;
    bool find_anchor(Sector& anchor);
    Vds read_vds(uint32_t length, uint32_t location);
    void setup_maps(const Vds& vds);
    std::vector<MetaRun> load_metadata_file(const Map& m, uint32_t location);
    uint64_t physical_start(uint16_t partition_number) const;
    uint64_t sector_of(uint16_t partition, uint32_t block) const;
    std::vector<UdfExtent> resolve(uint16_t partition, uint32_t block, uint64_t length) const;
    Entry read_entry(uint16_t partition, uint32_t block);
    // Reads the allocation descriptors (or the embedded data) of `e`, of its type.
    void read_allocation(Entry& e, const uint8_t* ads, size_t l_ad, uint16_t partition, uint32_t block);
    // A folder's entry of a reserved allocation type is read in the one form whose identifiers are
    // sound; any other entry of such a type fails.
    void read_reserved_allocation(Entry& e, const uint8_t* ads, size_t l_ad, uint16_t partition, uint32_t block);
    // Whether the folder data `e` gives begins with file identifiers, all of them sound.
    bool holds_sound_identifiers(const Entry& e, uint16_t partition, uint32_t block);
    void parse_ads(Entry& e, const uint8_t* p, size_t len, uint16_t partition);
    std::unique_ptr<UDFFileEntry> make_node(uint16_t partition, uint32_t block);
    void fill_extents(UDFFileEntry& node, const Entry& e, uint16_t partition, uint32_t block);
    // The extents that hold the first `left` bytes; `left` keeps what they could not hold.
    std::vector<UdfExtent> extents_of(const Entry& e, uint64_t& left) const;
    std::string read_all(const UDFFileEntry& node);
    struct OpenFolder;
    // Reads every folder below the root, each entry's damage costing that entry or the rest of its folder.
    void read_folders(UDFFileEntry& root);
    // Whether the folder `dir` found at `path` is read; false when it is left out (a loop, too deep), said.
    bool admit_folder(const UDFFileEntry& dir, int depth, const std::string& path);
    // Reads the identifiers of `dir` onto the walk; a folder whose data cannot be read stays empty, said.
    void open_folder(std::vector<OpenFolder>& walk, UDFFileEntry& dir, int depth, std::string path);
    // The next entry of the folder, its path in `child_path`; nullptr at the folder's end.
    std::unique_ptr<UDFFileEntry> next_child(OpenFolder& folder, std::string& child_path);
    void lose(const std::string& path, const std::string& reason);
    void note_oddity(const std::string& what);
    // Notes a sound descriptor whose tag records another block than the one it lies in.
    void note_location(const uint8_t* tag, uint16_t partition, uint32_t block);
    // What is wrong with the tag of the descriptor `id` at that block, read past where it can be.
    std::optional<std::string> check_tree_tag(const uint8_t* d, uint16_t id, uint16_t partition, uint32_t block);
    std::unique_ptr<UDFFileEntry> read_tree();

    const ByteSource& src_;
    uint32_t block_size_ = sector_size; // the logical block size, found with the anchor
    uint64_t sectors_ = 0;              // whole blocks in the image
    std::vector<Map> maps_;
    std::map<uint16_t, PartitionDesc> partitions_;
    uint16_t fsd_partition_ = 0;
    uint32_t fsd_block_ = 0;
    std::set<std::pair<uint16_t, uint32_t>> ancestors_;    // the folders being read, root first
    std::set<std::pair<uint16_t, uint32_t>> folders_read_; // every folder read so far
    int repeating_ = 0;                                    // folders being read a second time
    size_t repeated_entries_ = 0;                          // entries read below those
    size_t entries_ = 0;
    std::vector<UdfLoss> losses_;
    size_t loss_count_ = 0;
    std::vector<std::string> oddities_; // fields read past, as other readers read them
    size_t odd_count_ = 0;
    bool hangs_tree_ = false; // reading the file set or the root, which the whole tree hangs on
};

} // namespace isolib::udf
