#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "isolib/Stream.h"

namespace isolib::utils {

// "/A/B/C" -> {"A", "B", "C"}; "/" -> {}. Empty components are dropped.
std::vector<std::string> split_path(const std::string& path);
// The path of the folder that holds `path` ("/" in the root), its names as split_path gives them, and
// the last name of `path`; both throw PyCdlibInvalidInput for the root. One pass over the text, no
// list of names: a path deep in a tree has thousands of them.
std::string parent_path(const std::string& path);
std::string last_name(const std::string& path);

// Copies data_length bytes from infp's position to outfp's position, blocksize bytes at a time.
// Throws PyCdlibIOError when the source ends early.
void copy_data(uint64_t data_length, size_t blocksize, Stream& infp, Stream& outfp);

// Writes zeros after data_size bytes so that the total is a whole number of pad_size blocks.
// Returns the number of zero bytes written.
uint64_t zero_pad(Stream& fp, uint64_t data_size, uint32_t pad_size);

// UTF-8 <-> UTF-16 big-endian (no byte-order mark). Invalid UTF-8 throws PyCdlibInvalidInput; UTF-16
// that cannot be decoded (a lone surrogate, an odd byte at the end) is read as U+FFFD.
std::string utf8_to_utf16be(const std::string& utf8);
std::string utf16be_to_utf8(const std::string& utf16be);
// Number of Unicode code points in a UTF-8 text; invalid UTF-8 throws PyCdlibInvalidInput.
size_t utf8_length(const std::string& utf8);

// The name an ISO 9660 identifier stands for where nothing else names its record: a file's
// without its version (";1") and without the separator of an empty extension ("NOEXT.;1").
std::string identifier_name(const std::string& ident, bool is_dir);

// The time new records, descriptors and UDF entries are stamped with: the system's, unless fixed.
std::time_t current_time();
// Fixes current_time() to `t` (std::nullopt: the system clock again), so that a build can be repeated
// byte for byte.
void fix_current_time(std::optional<std::time_t> t);

} // namespace isolib::utils
