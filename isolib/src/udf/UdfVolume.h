#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ByteSource.h"
#include "isolib/UDFFileEntry.h"

namespace isolib::udf {

// A UDF file system (1.02 to 2.60, in blocks of 512, 2048 or 4096 bytes) read whole from an image: the
// tree of entries with every file's extents resolved to absolute image offsets. A damaged entry costs
// itself (a damaged identifier, the rest of its folder) and is named in losses(); damage to what the
// whole tree hangs on (anchor, descriptors, partitions, file set, root) raises PyCdlibInvalidISO.
class UdfVolume {
public:
    static std::unique_ptr<UdfVolume> read(const ByteSource& src);

    UDFFileEntry* root() { return root_.get(); }
    // "/"-separated path, "/" = the root; nullptr when absent.
    UDFFileEntry* find(const std::string& udf_path);
    // The domain revision of the logical volume, e.g. 0x0102, 0x0250, 0x0260.
    uint16_t revision() const { return revision_; }

    const std::string& logical_volume_identifier() const { return lv_identifier_; }
    const std::string& volume_identifier() const { return volume_identifier_; }
    bool used_metadata_mirror() const { return used_mirror_; }
    size_t entry_count() const { return entries_; }
    // The entries damage cost (each left out, or a folder read in part), the first max_losses of
    // them, and how many there were; none for a sound tree.
    static constexpr size_t max_losses = 10'000;
    const std::vector<UdfLoss>& losses() const { return losses_; }
    size_t loss_count() const { return loss_count_; }
    // Fields that could not be right and were read past, as other readers read them, in a few words.
    const std::vector<std::string>& oddities() const { return oddities_; }

private:
    friend class UdfTreeReader;
    std::unique_ptr<UDFFileEntry> root_;
    uint16_t revision_ = 0;
    std::string lv_identifier_;
    std::string volume_identifier_;
    bool used_mirror_ = false;
    size_t entries_ = 0;
    std::vector<UdfLoss> losses_;
    size_t loss_count_ = 0;
    std::vector<std::string> oddities_;
};

} // namespace isolib::udf
