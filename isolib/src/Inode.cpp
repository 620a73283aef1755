/*
 * Stores the links from an inode to its records as single tagged words, and sets where an inode's
 * data comes from. Links fill the inline slots first and move to a heap vector when those are
 * full; from then on adding and erasing work on the vector alone.
 */
#include "isolib/Inode.h"

#include <vector>

#include "isolib/DirectoryRecord.h"
#include "isolib/Errors.h"
#include "isolib/UDFFileEntry.h"

namespace isolib {

static_assert(alignof(DirectoryRecord) >= 8 && alignof(UDFFileEntry) >= 8, "link tags need three free address bits");

// The used bit is set even for a link with a null record, so a packed link is never mistaken for
// an empty slot, which is 0.
std::uintptr_t InodeLinks::pack(const InodeLink& link)
{
    const Record& r = link.record;
    std::uintptr_t slot = used_bit | (link.is_pvd ? pvd_bit : 0);
    if (r.udf)
        slot |= reinterpret_cast<std::uintptr_t>(r.udf) | udf_bit;
    else
        slot |= reinterpret_cast<std::uintptr_t>(r.dr);
    return slot;
}

InodeLink InodeLinks::unpack(std::uintptr_t slot)
{
    InodeLink link;
    const std::uintptr_t address = slot & ~tag_bits;
    if (slot & udf_bit)
        link.record.udf = reinterpret_cast<UDFFileEntry*>(address);
    else
        link.record.dr = reinterpret_cast<DirectoryRecord*>(address);
    link.is_pvd = (slot & pvd_bit) != 0;
    return link;
}

void InodeLinks::push_back(const InodeLink& link)
{
    const std::uintptr_t slot = pack(link);
    if (!more_) {
        for (std::uintptr_t& s : slots_) {
            if (!(s & used_bit)) {
                s = slot;
                return;
            }
        }
        // The inline links are copied ahead of the new one, which keeps the order of insertion.
        // Erasing never moves links back.
        more_ = std::make_unique<std::vector<std::uintptr_t>>(std::begin(slots_), std::end(slots_));
    }
    more_->push_back(slot);
}

void InodeLinks::erase(const Record& record)
{
    if (more_) {
        std::erase_if(*more_, [&](std::uintptr_t slot) { return unpack(slot).record == record; });
        return;
    }
    // The links stand at the front: a freed first slot takes the second.
    if ((slots_[1] & used_bit) && unpack(slots_[1]).record == record)
        slots_[1] = 0;
    // Checked after the second slot, so when both name the record, the first takes over a slot
    // already set to 0 and both links go.
    if ((slots_[0] & used_bit) && unpack(slots_[0]).record == record) {
        slots_[0] = slots_[1];
        slots_[1] = 0;
    }
}

void Inode::new_(uint64_t length, FileSource source, bool manage, uint64_t off)
{
    data_length = length;
    data_fp = std::move(source);
    manage_fp = manage;
    offset = off;
}

void Inode::parse(uint32_t ext, uint64_t length, std::shared_ptr<Stream> image, uint32_t logical_block_size)
{
    data_length = length;
    data_fp = std::move(image);
    manage_fp = false;
    set_extent(ext);
    // Widened before multiplying: block 2097152 at 2048 bytes starts at 4 GiB, which 32 bits
    // cannot hold.
    offset = uint64_t(ext) * logical_block_size;
}

} // namespace isolib
