#include "isolib/BlockPool.h"

#include <algorithm>
#include <cstring>

namespace isolib::pool {

namespace {
// Large enough that the system maps each slab apart and takes it back whole when it is freed.
constexpr std::size_t slab_bytes = 256 * 1024;
constexpr std::size_t min_block = sizeof(void*); // a free block holds the next one's address
} // namespace

BlockPool::BlockPool(std::size_t block_size)
    : block_size_(std::max(block_size, min_block)), blocks_per_slab_(std::max<std::size_t>(1, slab_bytes / block_size_))
{
}

void* BlockPool::allocate()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++live_;
    if (free_list_) {
        void* block = free_list_;
        std::memcpy(&free_list_, block, sizeof free_list_);
        return block;
    }
    if (slabs_.empty() || used_in_last_slab_ == blocks_per_slab_) {
        try {
            slabs_.push_back(std::make_unique_for_overwrite<std::byte[]>(blocks_per_slab_ * block_size_));
        } catch (...) {
            --live_;
            throw;
        }
        used_in_last_slab_ = 0;
    }
    return slabs_.back().get() + block_size_ * used_in_last_slab_++;
}

void BlockPool::deallocate(void* block) noexcept
{
    if (!block)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (--live_ == 0) {
        // Nothing lives in the slabs any more: all of them go back at once.
        slabs_.clear();
        slabs_.shrink_to_fit();
        free_list_ = nullptr;
        used_in_last_slab_ = 0;
        return;
    }
    std::memcpy(block, &free_list_, sizeof free_list_);
    free_list_ = block;
}

} // namespace isolib::pool
