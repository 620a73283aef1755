#include "OutsideData.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace {

constexpr std::uint64_t system_area_bytes = 16 * 2048;

// True when the `length` bytes at `offset` hold anything but zeros; stops at the first that does.
bool holds_non_zero(std::ifstream& in, std::uint64_t offset, std::uint64_t length)
{
    std::vector<char> buf(std::size_t(1) << 20);
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    while (length > 0 && in) {
        const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(length, buf.size()));
        in.read(buf.data(), want);
        const std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        if (std::any_of(buf.begin(), buf.begin() + got, [](char c) { return c != 0; }))
            return true;
        length -= static_cast<std::uint64_t>(got);
    }
    return false;
}

std::string with_thousands(std::uint64_t n)
{
    std::string digits = std::to_string(n);
    for (std::size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, ",");
    return digits;
}

} // namespace

OutsideData OutsideData::of(const std::string& file, std::uint64_t volume_bytes)
{
    OutsideData found;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return found;
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    if (end < 0)
        return found;
    const auto size = static_cast<std::uint64_t>(end);
    found.in_system_area = holds_non_zero(in, 0, std::min(size, system_area_bytes));
    if (volume_bytes > 0 && size > volume_bytes && holds_non_zero(in, volume_bytes, size - volume_bytes))
        found.bytes_past_volume = size - volume_bytes;
    return found;
}

std::string OutsideData::message() const
{
    if (!any())
        return {};
    std::string where;
    if (in_system_area)
        where = "in its first 16 blocks (a partition table, boot code or an HFS volume, say)";
    if (bytes_past_volume > 0)
        where += std::string(where.empty() ? "" : " and ") + "in " + with_thousands(bytes_past_volume) +
                 " bytes after the end of its volume (an appended partition, say)";
    return "This image holds data outside its files and folders: " + where + ". The saved image will not contain it.";
}
