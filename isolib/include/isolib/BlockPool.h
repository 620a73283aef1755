#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace isolib::pool {

// Blocks of one size, carved from large slabs. An image holds a directory record, a data object
// and a Rock Ridge entry per file; from the general heap each would cost a header and rounding to
// 16 bytes besides its own size. The slabs go back to the system when the last block is freed, so
// closing a large image returns its memory. Thread-safe.
class BlockPool {
public:
    explicit BlockPool(std::size_t block_size);
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    void* allocate();
    void deallocate(void* block) noexcept;

private:
    std::mutex mutex_;
    const std::size_t block_size_;
    const std::size_t blocks_per_slab_;
    std::vector<std::unique_ptr<std::byte[]>> slabs_;
    std::size_t used_in_last_slab_ = 0; // blocks handed out of the newest slab so far
    void* free_list_ = nullptr;         // freed blocks, each holding the next one's address
    std::size_t live_ = 0;
};

// Sanitizer builds give every block its own heap allocation, so that misuse is still found. GCC
// announces AddressSanitizer with __SANITIZE_ADDRESS__, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ISOLIB_POOLS_BYPASSED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ISOLIB_POOLS_BYPASSED 1
#endif
#endif
#if defined(ISOLIB_POOLS_BYPASSED)
inline constexpr bool enabled = false;
#else
inline constexpr bool enabled = true;
#endif

// The pool of blocks of `Size` bytes. Never destroyed: blocks may still be freed while the
// program's statics are torn down.
template <std::size_t Size>
BlockPool& shared_pool()
{
    static BlockPool* pool = new BlockPool(Size);
    return *pool;
}

// Single objects from the pool of their size, arrays from the heap.
template <class T>
class Allocator {
public:
    using value_type = T;
    static_assert(alignof(T) <= alignof(std::max_align_t));

    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept // NOLINT: rebinding is implicit
    {
    }

    T* allocate(std::size_t n)
    {
        if (enabled && n == 1)
            return static_cast<T*>(shared_pool<sizeof(T)>().allocate());
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (enabled && n == 1)
            shared_pool<sizeof(T)>().deallocate(p);
        else
            ::operator delete(p);
    }

    template <class U>
    friend bool operator==(const Allocator&, const Allocator<U>&)
    {
        return true;
    }
};

// std::make_shared with the object and its count in one pooled block.
template <class T, class... Args>
std::shared_ptr<T> make_shared(Args&&... args)
{
    return std::allocate_shared<T>(Allocator<T>(), std::forward<Args>(args)...);
}

} // namespace isolib::pool
