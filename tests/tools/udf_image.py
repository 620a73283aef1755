# Reads and patches the UDF structures of an image in place, for the fixtures of the UDF tests: the
# block size (found with the anchor), the descriptors, the file tree. No Debian tool writes
# damaged UDF, nor UDF with files in 512-byte blocks; these scripts make them from what tools write.

ANCHOR_TAG, PD_TAG, LVD_TAG = 2, 5, 6
FSD_TAG, FID_TAG, FE_TAG, EFE_TAG = 256, 257, 261, 266


def crc_itu_t(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


class Image:
    def __init__(self, path):
        self.path = path
        self.data = bytearray(open(path, 'rb').read())
        self.bs = self._block_size()
        self.anchor = 256 * self.bs
        vds = self.u32(self.anchor + 20)
        self.vds = [vds + i for i in range(self.u32(self.anchor + 16) // self.bs)]
        self.lvd = self._descriptor(LVD_TAG)
        self.pd = self._descriptor(PD_TAG)
        self.part = self.u32(self.pd + 188)
        self.fsd = self.at(self.u32(self.lvd + 252))
        self.root = self.at(self.u32(self.fsd + 404))

    def _block_size(self):
        for bs in (2048, 512, 4096):
            at = 256 * bs
            if len(self.data) >= at + 16 and self.u16(at) == ANCHOR_TAG and self.u32(at + 12) == 256:
                return bs
        raise SystemExit('no UDF anchor in ' + self.path)

    def _descriptor(self, tag):
        for lba in self.vds:
            if self.u16(lba * self.bs) == tag:
                return lba * self.bs
        raise SystemExit('no descriptor %d' % tag)

    def u16(self, at):
        return int.from_bytes(self.data[at:at + 2], 'little')

    def u32(self, at):
        return int.from_bytes(self.data[at:at + 4], 'little')

    def put(self, at, value, size):
        self.data[at:at + size] = value.to_bytes(size, 'little')

    def at(self, block):
        """Byte offset of a block of the partition."""
        return (self.part + block) * self.bs

    def block_of(self, offset):
        return offset // self.bs - self.part

    def fix_tag(self, at, length=None):
        """Recomputes the CRC (over `length` bytes of the descriptor, or its recorded CRC length) and the checksum."""
        crc_len = self.u16(at + 10) if length is None else length - 16
        self.put(at + 10, crc_len, 2)
        self.put(at + 8, crc_itu_t(self.data[at + 16:at + 16 + crc_len]), 2)
        self.data[at + 4] = sum(self.data[at + i] for i in range(16) if i != 4) & 0xFF

    def entry(self, at):
        """(header size, offset of the allocation descriptors, their length) of a file entry."""
        ext = self.u16(at) == EFE_TAG
        header = 216 if ext else 176
        l_ea = self.u32(at + (208 if ext else 168))
        return header, at + header + l_ea, self.u32(at + (212 if ext else 172))

    def dir_data(self, fe):
        """Offset and length of a folder's identifiers (embedded or in its first short extent)."""
        _, ads, l_ad = self.entry(fe)
        if self.u16(fe + 16 + 18) & 7 == 3:
            return ads, l_ad
        return self.at(self.u32(ads + 4)), self.u32(ads) & 0x3FFFFFFF

    def fids(self, fe):
        """(offset, name, entry offset) of each identifier in a folder, the parent entry left out."""
        start, length = self.dir_data(fe)
        out, off = [], 0
        while off + 38 <= length:
            f = start + off
            l_fi, l_iu = self.data[f + 19], self.u16(f + 36)
            name = bytes(self.data[f + 38 + l_iu:f + 38 + l_iu + l_fi])
            if not self.data[f + 18] & 8:
                out.append((f, name[1:].decode('latin-1'), self.at(self.u32(f + 24))))
            off += (38 + l_iu + l_fi + 3) // 4 * 4
        return out

    def child(self, fe, name):
        for f, n, entry in self.fids(fe):
            if n == name:
                return f, entry
        raise SystemExit('no %s in the folder' % name)

    def save(self):
        open(self.path, 'wb').write(self.data)
