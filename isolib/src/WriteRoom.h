#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace isolib {

// Throws PyCdlibDiskFull, in plain words, when the file system that holds `folder` has less room
// than `bytes` for a new file there; says nothing when its room cannot be learnt.
void check_room(const std::filesystem::path& folder, uint64_t bytes);

// A size as people read it, in units of 1024 and rounded: "512 bytes", "8.5 MiB", "16 TiB".
std::string size_text(uint64_t bytes);

}  // namespace isolib
