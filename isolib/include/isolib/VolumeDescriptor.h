#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "isolib/DirectoryRecord.h"
#include "isolib/EltoritoBootCatalog.h"

namespace isolib {

// A text field such as the publisher identifier (ECMA-119 8.4.20): `text` holds its bytes.
struct FileOrTextIdentifier {
    std::string text;
};

// Primary, supplementary (Joliet) or enhanced volume descriptor (ECMA-119 8.4, 8.5).
class VolumeDescriptor {
public:
    static constexpr uint8_t TYPE_BOOT = 0, TYPE_PRIMARY = 1, TYPE_SUPPLEMENTARY = 2, TYPE_PARTITION = 3,
                             TYPE_TERMINATOR = 255;

    uint32_t logical_block_size() const { return log_block_size; }
    // 1, 2 or 3 for a Joliet descriptor ("%/@", "%/C", "%/E"), else 0.
    int joliet_level() const;

    uint8_t descriptor_type = TYPE_PRIMARY;
    uint8_t version = 1;                 // 2 for the enhanced volume descriptor
    uint8_t flags = 0;
    std::string system_identifier;       // 32 bytes
    std::string volume_identifier;       // 32 bytes
    std::string volume_set_identifier;   // 128 bytes
    FileOrTextIdentifier publisher_identifier;     // 128 bytes
    FileOrTextIdentifier preparer_identifier;      // 128 bytes
    FileOrTextIdentifier application_identifier;   // 128 bytes
    std::string copyright_file_identifier;         // 37 bytes
    std::string abstract_file_identifier;          // 37 bytes
    std::string bibliographic_file_identifier;     // 37 bytes
    std::string escape_sequences;        // 32 bytes
    std::string volume_creation_date, volume_modification_date, volume_expiration_date,
        volume_effective_date;           // 17 bytes each
    uint32_t space_size = 0;
    uint16_t set_size = 1, seqnum = 1;
    uint16_t log_block_size = 2048;
    uint32_t path_tbl_size = 0;
    uint32_t path_table_location_le = 0, path_table_location_be = 0;
    uint8_t file_structure_version = 1;
    std::shared_ptr<DirectoryRecord> root_dir_record;
};

}  // namespace isolib
