# Puts files into the empty UDF file system mkudffs makes (any block size; its root folder is kept
# inside its entry): /hello.txt, which spans several 512-byte blocks, and /dir/inner.txt. mkudffs
# writes no files itself. Usage: add_udf_files.py IMAGE (changed in place).
import sys

from udf_image import Image, EFE_TAG, FID_TAG

HELLO = b''.join(b'hello %04d\n' % i for i in range(120))  # 1320 bytes
INNER = b'inner file\n'
FIRST_FREE = 16  # partition blocks mkudffs leaves unused in an empty volume


def fid(img, block, name, characteristics=0):
    """A file identifier descriptor naming the entry at `block` (8-bit CS0 name; none for the parent)."""
    ident = (b'\x08' + name.encode('latin-1')) if name else b''
    size = (38 + len(ident) + 3) // 4 * 4
    d = bytearray(size)
    d[0:2] = FID_TAG.to_bytes(2, 'little')
    d[2:4] = img.data[img.root + 2:img.root + 4]  # descriptor version
    d[12:16] = img.block_of(img.root).to_bytes(4, 'little')
    d[16:18] = (1).to_bytes(2, 'little')
    d[18] = characteristics
    d[19] = len(ident)
    d[20:24] = img.bs.to_bytes(4, 'little')
    d[24:28] = block.to_bytes(4, 'little')
    d[38:38 + len(ident)] = ident
    return d


def entry(img, block, file_type, body, embedded, data_block=0):
    """An extended file entry like mkudffs' root one, at `block`: a folder's identifiers kept inside it,
    or a file's bytes in one short extent at `data_block`."""
    at = img.at(block)
    header = 216
    img.data[at:at + img.bs] = img.data[img.root:img.root + img.bs]
    img.data[at + header:at + img.bs] = bytes(img.bs - header)
    img.put(at + 12, block, 4)
    img.data[at + 16 + 11] = file_type
    flags = img.u16(at + 16 + 18) & ~7
    img.put(at + 16 + 18, flags | (3 if embedded else 0), 2)
    img.put(at + 48, 1, 2)  # link count
    img.put(at + 56, len(body), 8)
    img.put(at + 64, len(body), 8)
    img.put(at + 72, 0 if embedded else (len(body) + img.bs - 1) // img.bs, 8)
    img.put(at + 200, block + 100, 8)  # unique id
    if embedded:
        ads = body
    else:
        ads = len(body).to_bytes(4, 'little') + data_block.to_bytes(4, 'little')
        img.data[img.at(data_block):img.at(data_block) + len(body)] = body
    img.put(at + 212, len(ads), 4)
    img.data[at + header:at + header + len(ads)] = ads
    img.fix_tag(at, header + len(ads))


def main(path):
    img = Image(path)
    if img.u16(img.root) != EFE_TAG or img.u16(img.root + 16 + 18) & 7 != 3:
        sys.exit('the root folder is not kept inside an extended file entry')
    hello, folder, inner = FIRST_FREE, FIRST_FREE + 1, FIRST_FREE + 2
    hello_data = FIRST_FREE + 4
    inner_data = hello_data + (len(HELLO) + img.bs - 1) // img.bs
    root_block = img.block_of(img.root)
    entry(img, hello, 5, HELLO, False, hello_data)
    entry(img, inner, 5, INNER, False, inner_data)
    entry(img, folder, 4, fid(img, root_block, '', 0x0A) + fid(img, inner, 'inner.txt'), True)
    _, ads, l_ad = img.entry(img.root)
    root_fids = img.data[ads:ads + l_ad] + fid(img, hello, 'hello.txt') + fid(img, folder, 'dir', 0x02)
    img.put(img.root + 56, len(root_fids), 8)
    img.put(img.root + 64, len(root_fids), 8)
    img.put(img.root + 212, len(root_fids), 4)
    img.data[ads:ads + len(root_fids)] = root_fids
    img.fix_tag(img.root, ads - img.root + len(root_fids))
    # Each identifier's own tag: its location is the block of the entry that holds it.
    for holder in (img.root, img.at(folder)):
        start, length = img.dir_data(holder)
        off = 0
        while off + 38 <= length:
            f = start + off
            img.put(f + 12, img.block_of(holder), 4)
            size = (38 + img.u16(f + 36) + img.data[f + 19] + 3) // 4 * 4
            img.fix_tag(f, size)
            off += size
        img.fix_tag(holder, img.dir_data(holder)[0] - holder + length)
    img.save()


main(sys.argv[1])
