#include "UdfVolume.h"

#include "UdfLayout.h"
#include "UdfTreeReader.h"

namespace isolib::udf {

std::unique_ptr<UdfVolume> UdfVolume::read(const ByteSource& src)
{
    UdfTreeReader reader(src);
    return reader.run();
}

UDFFileEntry* UdfVolume::find(const std::string& udf_path)
{
    UDFFileEntry* cur = root_.get();
    size_t pos = 0;
    while (cur && pos < udf_path.size()) {
        size_t next = udf_path.find('/', pos);
        if (next == std::string::npos)
            next = udf_path.size();
        if (next > pos)
            cur = cur->find_child(udf_path.substr(pos, next - pos));
        pos = next + 1;
    }
    return cur;
}

bool has_udf(const ByteSource& src)
{
    // The extended area runs from byte 32768 until a descriptor nobody knows, one descriptor per
    // 2048 bytes or per block where blocks are larger (4096 here).
    for (const uint64_t step : {uint64_t{sector_size}, uint64_t{4096}}) {
        const uint64_t first = 16 * sector_size;
        for (uint64_t at = first; at + step <= src.size() && at < first + 256 * step; at += step) {
            uint8_t head[7];
            src.read_exact(at, head, sizeof head);
            const std::string id(reinterpret_cast<const char*>(head + 1), 5);
            if (id == "NSR02" || id == "NSR03")
                return true;
            if (id != "CD001" && id != "BEA01" && id != "TEA01" && id != "BOOT2" && id != "CDW02")
                break;
        }
    }
    return false;
}

bool has_udf_anchor(const ByteSource& src)
{
    return UdfTreeReader(src).anchor_found();
}

} // namespace isolib::udf
