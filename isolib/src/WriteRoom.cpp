/*
 * Compares the bytes a new file needs with the room on its disk, and words sizes for people to
 * read. The check happens at one moment and reserves nothing, so a later write can still run out
 * of room.
 */
#include "WriteRoom.h"

#include <cmath>
#include <system_error>

#include "isolib/Errors.h"

namespace isolib {

void check_room(const std::filesystem::path& folder, uint64_t bytes)
{
    std::error_code ec;
    const std::filesystem::space_info room = std::filesystem::space(folder, ec);
    if (ec || room.available >= bytes)
        return;
    std::string needed = size_text(bytes), available = size_text(room.available);
    // For example, 20 GiB and 20 GiB plus one byte both read "20 GiB", which would make the
    // message contradict itself.
    if (needed == available) { // rounded alike: the difference is in the bytes
        needed = std::to_string(bytes) + " bytes";
        available = std::to_string(room.available) + " bytes";
    }
    throw PyCdlibDiskFull("The saved image needs " + needed + "; the disk that holds '" + folder.string() + "' has " +
                              available + " free.",
                          bytes, room.available);
}

std::string size_text(uint64_t bytes)
{
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    int unit = 0;
    long double scale = 1024;
    // Stops at the last unit, so `unit` stays a valid index even for the largest 64-bit size.
    while (unit < 5 && bytes / scale >= 1024) {
        scale *= 1024;
        ++unit;
    }
    const long double value = bytes / scale;
    // One decimal below 10 of a unit, whole units above: three figures at most.
    if (const auto tenths = uint64_t(std::llround(value * 10)); tenths < 100) {
        std::string text = std::to_string(tenths / 10);
        if (tenths % 10 != 0)
            text += "." + std::to_string(tenths % 10);
        return text + " " + units[unit];
    }
    return std::to_string(std::llround(value)) + " " + units[unit];
}

}  // namespace isolib
