#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace isolib {

// Counts the entries (files and folders, the root not counted) of an image's primary ISO 9660
// tree by walking its directory records, without reading the image into records, and stops as
// soon as the count passes `limit` (the result is then limit + 1). Only a cheap estimate: the
// other name spaces can hold a different tree. Gives no value when the file cannot be read this
// way (no primary descriptor, a record out of bounds); opening the image then tells why.
std::optional<uint64_t> count_entries_up_to(const std::filesystem::path& image, uint64_t limit);

} // namespace isolib
