#pragma once

#include <cstdint>
#include <string>

// What an image file holds besides its volume's file tree, which a save does not carry over:
// anything in the system area (the first 16 blocks: a hybrid MBR or GPT, an Apple partition
// map or HFS volume) and data past the volume's recorded size (appended partitions). The zeros
// image makers pad with are no data.
struct OutsideData {
    bool in_system_area = false;
    std::uint64_t bytes_past_volume = 0; // from the volume's end to the file's; 0 when all zeros

    // Reads `file`; `volume_bytes` is the recorded size of the volume, 0 when it has none.
    static OutsideData of(const std::string& file, std::uint64_t volume_bytes);
    bool any() const { return in_system_area || bytes_past_volume > 0; }
    // One sentence saying what the save will not contain; "" when nothing.
    std::string message() const;
};
