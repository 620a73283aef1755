/*
 * Scans an image file for non-zero bytes where its volume's files do not reach, and words the
 * finding for the user. The scan tests the system area first, then searches forward from the
 * volume's end for the first such byte and backward from the file's end for the last. A file that
 * cannot be opened or measured yields an empty result, the same as one with nothing to report.
 */
#include "OutsideData.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <vector>

namespace {

constexpr std::uint64_t system_area_bytes = 16 * 2048;
constexpr std::uint64_t block_bytes = 2048;
constexpr std::size_t chunk_bytes = std::size_t(1) << 20;

// The offset of the first byte in [from, to) that is not zero; `to` when all are.
std::uint64_t first_non_zero(std::ifstream& in, std::uint64_t from, std::uint64_t to)
{
    std::vector<char> buf(chunk_bytes);
    // An earlier read may have left the stream failed, and a seek on a failed stream does nothing.
    in.clear();
    in.seekg(static_cast<std::streamoff>(from));
    for (std::uint64_t at = from; at < to && in;) {
        const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(to - at, buf.size()));
        in.read(buf.data(), want);
        const std::streamsize got = in.gcount();
        // A range that cannot be read further counts as zeros: the loop ends and `to` is returned.
        if (got <= 0)
            break;
        const auto end = buf.begin() + got;
        if (const auto hit = std::find_if(buf.begin(), end, [](char c) { return c != 0; }); hit != end)
            return at + static_cast<std::uint64_t>(hit - buf.begin());
        at += static_cast<std::uint64_t>(got);
    }
    return to;
}

// One past the last byte in [from, to) that is not zero, read from the end; `from` when all are.
std::uint64_t last_non_zero_end(std::ifstream& in, std::uint64_t from, std::uint64_t to)
{
    std::vector<char> buf(chunk_bytes);
    for (std::uint64_t end = to; end > from;) {
        // Chunks are taken from the end backwards; the last one, next to `from`, may be shorter.
        const std::uint64_t begin = end - std::min<std::uint64_t>(end - from, buf.size());
        const auto n = static_cast<std::streamsize>(end - begin);
        in.clear();
        in.seekg(static_cast<std::streamoff>(begin));
        in.read(buf.data(), n);
        if (in.gcount() != n)
            return from;
        for (std::streamsize i = n; i > 0; --i)
            if (buf[static_cast<std::size_t>(i - 1)] != 0)
                return begin + static_cast<std::uint64_t>(i);
        end = begin;
    }
    return from;
}

std::string with_thousands(std::uint64_t n)
{
    std::string digits = std::to_string(n);
    // Going from the right keeps the positions still to come valid: 1234567 becomes 1234,567 and
    // then 1,234,567.
    for (std::size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, ",");
    return digits;
}

} // namespace

OutsideData OutsideData::of(const std::string& file, std::uint64_t volume_bytes,
                            const std::function<std::uint64_t()>& covered_end)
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
    // A file shorter than the system area is tested only up to its own end.
    const std::uint64_t system_area = std::min(size, system_area_bytes);
    found.in_system_area = first_non_zero(in, 0, system_area) < system_area;
    if (volume_bytes == 0 || size <= volume_bytes)
        return found;
    std::uint64_t scan_from = volume_bytes;
    std::uint64_t first = first_non_zero(in, scan_from, size);
    if (first < size && covered_end) {
        // A volume size recorded too small leaves the entries' own data past it: not outside.
        if (const std::uint64_t covered = covered_end(); covered > first) {
            // The search restarts where the entries end. Capping at the file size makes the range
            // empty, and so the result 0, when the entries claim more than the file holds.
            scan_from = std::min(size, covered);
            first = first_non_zero(in, scan_from, size);
        }
    }
    if (first >= size)
        return found;
    // Whole blocks, from the one the first such byte is in to the one the last is in.
    const std::uint64_t from = std::max(scan_from, first / block_bytes * block_bytes);
    const std::uint64_t last_end = last_non_zero_end(in, first, size);
    // With a volume of 20480 bytes and non-zero bytes from 25000 to 27000, the blocks run from
    // 24576 to 28672, so 4096 bytes are reported. The start is not rounded below `scan_from`, nor
    // the end past the file, which may stop inside a block.
    const std::uint64_t to = std::min(size, (last_end + block_bytes - 1) / block_bytes * block_bytes);
    found.bytes_past_volume = to - from;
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
