# Turns the UDF partition map of an image into a sparable one, as mkudffs writes for rewritable
# media, so that an image holds ISO 9660 beside a UDF kind the reader passes by. No tool writes
# such a hybrid. Usage: make_udf_sparable.py IMAGE (changed in place).
import sys

from udf_image import crc_itu_t

SECTOR = 2048
LVD_TAG = 6
MAPS = 440  # the partition maps in a logical volume descriptor


def sparable_map():
    m = bytearray(64)
    m[0], m[1] = 2, len(m)
    m[5:5 + 23] = b'*UDF Sparable Partition'
    m[36:38] = (1).to_bytes(2, 'little')   # volume sequence number
    m[40:42] = (32).to_bytes(2, 'little')  # packet length
    return m


def main(path):
    image = bytearray(open(path, 'rb').read())
    changed = 0
    for at in range(0, len(image) - SECTOR + 1, SECTOR):
        if int.from_bytes(image[at:at + 2], 'little') != LVD_TAG or image[at + 2] not in (2, 3):
            continue
        m = sparable_map()
        image[at + MAPS:at + MAPS + len(m)] = m
        image[at + 264:at + 268] = len(m).to_bytes(4, 'little')  # map table length
        image[at + 268:at + 272] = (1).to_bytes(4, 'little')     # number of maps
        body = image[at + 16:at + MAPS + len(m)]
        image[at + 8:at + 10] = crc_itu_t(body).to_bytes(2, 'little')
        image[at + 10:at + 12] = len(body).to_bytes(2, 'little')
        image[at + 4] = sum(image[at + i] for i in range(16) if i != 4) & 0xFF
        changed += 1
    if not changed:
        sys.exit('no logical volume descriptor in ' + path)
    open(path, 'wb').write(image)


main(sys.argv[1])
