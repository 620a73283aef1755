#pragma once

// What the UDF tree reader's parts share: the bounds that keep a hostile image from exhausting time
// or memory, and how a fault is told.
#include <cstddef>
#include <cstdint>
#include <string>

#include "isolib/Errors.h"

namespace isolib::udf::reader {

constexpr size_t max_vds_descriptors = 1024;
constexpr int max_vds_pointers = 16;
// As deep as the ISO 9660 and Joliet trees are read: the writer keeps a tree's depth in all three.
constexpr int max_depth = 4096;
constexpr size_t max_entries = 20'000'000;
constexpr size_t max_extents_per_entry = 1'000'000;
constexpr size_t max_allocation_extents = 65'536;
constexpr int max_indirect_entries = 16;
constexpr uint64_t max_directory_bytes = uint64_t{1} << 30;
// Entries read below folders that are reached more than once: each such reach reads the folder again,
// and folders that name each other twice at every level would otherwise multiply without end.
constexpr size_t max_repeated_entries = 100'000;
// Fields read past that are said, at most.
constexpr size_t max_oddities = 16;

[[noreturn]] inline void fail(const std::string& what)
{
    throw PyCdlibInvalidISO("Invalid UDF: " + what);
}

inline std::string where(uint16_t partition, uint32_t block)
{
    return "partition " + std::to_string(partition) + " block " + std::to_string(block);
}

// A bound of the whole tree, not damage to one entry: it ends the read.
class TreeTooLarge : public PyCdlibInvalidISO {
public:
    using PyCdlibInvalidISO::PyCdlibInvalidISO;
};

// What went wrong, for a loss named beside its path.
inline std::string without_prefix(const std::string& what)
{
    const std::string prefix = "Invalid UDF: ";
    return what.rfind(prefix, 0) == 0 ? what.substr(prefix.size()) : what;
}

} // namespace isolib::udf::reader
