#pragma once

#include <cstdint>
#include <string>

#include "isolib/EltoritoBootCatalog.h"
#include "isolib/FileStream.h"

namespace isolib {

// Reads the El Torito boot catalog at block `lba` of an image of `size` bytes into `out`. The catalog
// serves the boot records alone, so damage to it costs them and nothing else: the answer is what is
// wrong with it, in a few words, or "" for a sound one.
std::string read_boot_catalog(const FileStream& image, uint64_t size, uint32_t lba, EltoritoBootCatalog& out);

} // namespace isolib
