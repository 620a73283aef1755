#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What an image file holds besides its volume's file tree, which a save does not carry over:
// anything in the system area (the first 16 blocks: a hybrid MBR or GPT, an Apple partition
// map or HFS volume) and data past the volume's recorded size (appended partitions). The zeros
// image makers pad with are no data, nor is what the image's own entries hold past a volume size
// recorded too small.
struct OutsideData {
    bool in_system_area = false;
    // From the first to the last 2048-byte block past the volume that holds anything but zeros and
    // that no entry covers; 0 when there is none.
    std::uint64_t bytes_past_volume = 0;

    // Reads `file`; `volume_bytes` is the recorded size of the volume, 0 when it has none.
    // `covered_end`, asked only when the file holds data past the volume, gives where the last
    // extent of the image's entries ends (0 for none): what lies before it is theirs.
    static OutsideData of(const std::string& file, std::uint64_t volume_bytes,
                          const std::function<std::uint64_t()>& covered_end = {});
    bool any() const { return in_system_area || bytes_past_volume > 0; }
    // One sentence saying what the save will not contain; "" when nothing.
    std::string message() const;
};
