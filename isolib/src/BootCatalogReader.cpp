/*
 * Loads one sector of the image into the catalog object, checks the validation entry in its first
 * 32 bytes, then turns the 32-byte slots behind it into boot entries. A failed check returns its
 * message at once, so entries are added only after all checks pass, though extent and bytes may
 * already be set.
 */
#include "BootCatalogReader.h"

#include "Codec.h"

namespace isolib {

using namespace codec;

std::string read_boot_catalog(const FileStream& image, uint64_t size, uint32_t lba, EltoritoBootCatalog& out)
{
    // Widened before the addition, so block 4294967295 cannot wrap to 0 and pass.
    if ((uint64_t(lba) + 1) * sector_size > size)
        return "it lies at block " + std::to_string(lba) + ", past the end of the image";
    out.extent = lba;
    out.bytes.assign(sector_size, '\0');
    if (image.pread(uint64_t(lba) * sector_size, out.bytes.data(), sector_size) != sector_size)
        return "it cannot be read";
    const auto* c = reinterpret_cast<const uint8_t*>(out.bytes.data());
    // The validation entry (El Torito 2.1): header 1, key bytes 55 AA, words that sum to 0.
    if (c[0] != 1 || c[30] != 0x55 || c[31] != 0xAA)
        return "its validation entry is damaged";
    uint16_t sum = 0;
    for (int i = 0; i < 32; i += 2)
        sum = uint16_t(sum + read_le16(c + i));
    if (sum != 0)
        return "its validation entry's checksum is wrong";
    for (size_t off = 32; off + 32 <= sector_size; off += 32) {
        const uint8_t* e = c + off;
        // The slot at 32 is taken whatever its first byte, as a non-bootable entry if that is not
        // 0x88; later slots need 0x88.
        if (off == 32 || e[0] == 0x88 || e[0] == 0x00) {
            if (off > 32 && e[0] == 0x00 && e[1] == 0 && read_le32(e + 8) == 0)
                continue;
            if (off > 32 && e[0] != 0x88)
                continue;
            EltoritoBootCatalog::Entry en;
            en.bootable = e[0] == 0x88;
            en.media_type = e[1];
            en.load_segment = read_le16(e + 2);
            en.sector_count = read_le16(e + 6);
            en.load_rba = read_le32(e + 8);
            out.entries.push_back(en);
        }
    }
    return {};
}

} // namespace isolib
