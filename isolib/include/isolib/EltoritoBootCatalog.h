#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "isolib/Record.h"

namespace isolib {

// El Torito boot catalog (read from an image): its bytes and the records that name its file.
class EltoritoBootCatalog {
public:
    // The catalog's bytes as the image holds them.
    const std::string& record() const { return bytes; }

    uint32_t extent = 0;            // block of the catalog
    std::string bytes;              // the catalog sector(s)
    std::vector<Record> dirrecords; // records whose extent is the catalog
    struct Entry {
        bool bootable = false;
        uint8_t media_type = 0;
        uint8_t platform_id = 0;
        uint16_t load_segment = 0, sector_count = 0;
        uint32_t load_rba = 0;
    };
    std::vector<Entry> entries;     // initial/default entry first, then section entries
};

}  // namespace isolib
