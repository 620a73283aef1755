# Makes every file record of an image's root folder a fragment of one multi-extent file, in place:
# each takes the first one's identifier, and all but the last are flagged Multi-Extent. The files'
# identifiers must be of one length (F0000 ... F0999, as genisoimage names them without Rock Ridge).
# Usage: chain_fragments.py IMAGE
import sys

SECTOR = 2048
ROOT_RECORD = 16 * SECTOR + 156


def main(path):
    image = bytearray(open(path, 'rb').read())
    extent = int.from_bytes(image[ROOT_RECORD + 2:ROOT_RECORD + 6], 'little')
    length = int.from_bytes(image[ROOT_RECORD + 10:ROOT_RECORD + 14], 'little')
    files = []
    off = 0
    while off < length:
        at = extent * SECTOR + off
        if image[at] == 0:
            off = (off // SECTOR + 1) * SECTOR
            continue
        if not image[at + 25] & 2:
            files.append(at)
        off += image[at]
    if not files:
        sys.exit('no file records')
    name = bytes(image[files[0] + 33:files[0] + 33 + image[files[0] + 32]])
    for i, at in enumerate(files):
        if image[at + 32] != len(name):
            sys.exit('identifiers of different lengths')
        image[at + 33:at + 33 + len(name)] = name
        if i + 1 < len(files):
            image[at + 25] |= 0x80
    open(path, 'wb').write(image)


if __name__ == '__main__':
    main(sys.argv[1])
