# Spoils one field of an ISO 9660 image in place, as damage or a careless writer would, so that the
# tests can make such images from a sound one. Usage:
#   patch_iso_fields.py IMAGE child-link FOLDER    every Rock Ridge CL entry points at FOLDER
#   patch_iso_fields.py IMAGE child-link-block N   every Rock Ridge CL entry points at block N
#   patch_iso_fields.py IMAGE spoil-moved-dot -    the folder the first CL entry names loses its dot record
#   patch_iso_fields.py IMAGE set-dir-flag PATH    the record of PATH says it is a folder
#   patch_iso_fields.py IMAGE clear-dir-flag PATH  the record of PATH says it is a file
#   patch_iso_fields.py IMAGE root-length N        the root record of the primary descriptor claims N bytes
#   patch_iso_fields.py IMAGE root-extent N        the root record of the primary descriptor points at block N
#   patch_iso_fields.py IMAGE name-length PATH N   the record of PATH gives an identifier length of N
#   patch_iso_fields.py IMAGE block-size N         the primary descriptor's logical block size is N
#   patch_iso_fields.py IMAGE attribute-record PATH the folder record of PATH ("/": the root) claims one block of
#                                                  extended attributes before the folder's records
#   patch_iso_fields.py IMAGE attribute-length PATH N the record of PATH ("/": the root) claims N blocks of
#                                                  extended attributes, its extent left where it is
#   patch_iso_fields.py IMAGE share-extent PATH TO  the folder record PATH points at the folder of TO
#   patch_iso_fields.py IMAGE root-flag-cleared D  the root record of descriptor D (primary, joliet) says "file"
#   patch_iso_fields.py IMAGE root-ident-length D N the root record of D gives an identifier length of N
#   patch_iso_fields.py IMAGE root-dot-name D BYTE the first record of D's root folder is named BYTE
#   patch_iso_fields.py IMAGE root-dot-length D N  the first record of D's root folder gives a length of N
#   patch_iso_fields.py IMAGE root-dot-ident-length D N  the first record of D's root folder gives an
#                                                  identifier length of N
#   patch_iso_fields.py IMAGE pvd-type N           the primary descriptor's type byte is N
#   patch_iso_fields.py IMAGE pvd-id-spoiled -     the primary descriptor's "CD001" is zeroed
#   patch_iso_fields.py IMAGE boot-catalog KIND    the El Torito boot catalog damaged: KIND is checksum
#                                                  (one byte of its validation entry changed), key (its
#                                                  key bytes), zeroed (all of it) or past-end (the boot
#                                                  record points past the end of the image)
# PATH and FOLDER are ISO 9660 paths as stored ("/SUB", "/A.TXT;1").
import sys

SECTOR = 2048
PVD = 16 * SECTOR
ROOT_RECORD = PVD + 156


def both_32(value):
    return value.to_bytes(4, 'little') + value.to_bytes(4, 'big')


def records(image, extent, length):
    """(offset in the image, identifier) of each record of the folder at `extent`."""
    start = extent * SECTOR
    off = 0
    while off < length:
        at = start + off
        size = image[at]
        if size == 0:
            off = (off // SECTOR + 1) * SECTOR
            continue
        name_len = image[at + 32]
        yield at, bytes(image[at + 33:at + 33 + name_len])
        off += size


def root_record(image, which):
    """Where the root record of the primary or the Joliet descriptor lies."""
    if which == 'primary':
        return ROOT_RECORD
    for sector in range(16, 64):
        at = sector * SECTOR
        if image[at + 1:at + 6] != b'CD001' or image[at] == 255:
            break
        if image[at] == 2 and image[at + 88:at + 90] == b'%/':
            return at + 156
    sys.exit('no Joliet descriptor')


def record_of(image, path):
    at = ROOT_RECORD
    for part in [p for p in path.split('/') if p]:
        extent = int.from_bytes(image[at + 2:at + 6], 'little')
        length = int.from_bytes(image[at + 10:at + 14], 'little')
        found = [o for o, name in records(image, extent, length) if name == part.encode()]
        if not found:
            sys.exit('no record ' + path)
        at = found[0]
    return at


def main(path, command, arg, extra=None):
    image = bytearray(open(path, 'rb').read())
    if command == 'child-link':
        target = image[record_of(image, arg) + 2:record_of(image, arg) + 6]
        at = image.find(b'CL\x0c\x01')
        if at < 0:
            sys.exit('no CL entry')
        while at >= 0:
            image[at + 4:at + 12] = both_32(int.from_bytes(target, 'little'))
            at = image.find(b'CL\x0c\x01', at + 12)
    elif command == 'child-link-block':
        at = image.find(b'CL\x0c\x01')
        if at < 0:
            sys.exit('no CL entry')
        while at >= 0:
            image[at + 4:at + 12] = both_32(int(arg))
            at = image.find(b'CL\x0c\x01', at + 12)
    elif command == 'spoil-moved-dot':
        at = image.find(b'CL\x0c\x01')
        if at < 0:
            sys.exit('no CL entry')
        dot = int.from_bytes(image[at + 4:at + 8], 'little') * SECTOR
        image[dot + 33] = ord('X')  # the identifier of a dot record is 0x00
    elif command in ('set-dir-flag', 'clear-dir-flag'):
        at = record_of(image, arg)
        if command == 'set-dir-flag':
            image[at + 25] |= 2
        else:
            image[at + 25] &= ~2 & 0xFF
    elif command == 'root-length':
        image[ROOT_RECORD + 10:ROOT_RECORD + 18] = both_32(int(arg))
    elif command == 'root-extent':
        image[ROOT_RECORD + 2:ROOT_RECORD + 10] = both_32(int(arg))
    elif command == 'name-length':
        image[record_of(image, arg) + 32] = int(extra)
    elif command == 'block-size':
        value = int(arg)
        image[PVD + 128:PVD + 132] = value.to_bytes(2, 'little') + value.to_bytes(2, 'big')
    elif command == 'attribute-record':
        at = record_of(image, arg)
        extent = int.from_bytes(image[at + 2:at + 6], 'little')
        image[at + 1] = 1
        image[at + 2:at + 10] = both_32(extent - 1)
    elif command == 'attribute-length':
        image[record_of(image, arg) + 1] = int(extra)
    elif command == 'share-extent':
        at, to = record_of(image, arg), record_of(image, extra)
        image[at + 2:at + 18] = image[to + 2:to + 18]
    elif command == 'root-flag-cleared':
        image[root_record(image, arg) + 25] &= ~2 & 0xFF
    elif command == 'root-ident-length':
        image[root_record(image, arg) + 32] = int(extra)
    elif command == 'root-dot-name':
        at = root_record(image, arg)
        extent = int.from_bytes(image[at + 2:at + 6], 'little')
        image[extent * SECTOR + 33] = int(extra, 0)
    elif command == 'root-dot-length':
        extent = int.from_bytes(image[root_record(image, arg) + 2:root_record(image, arg) + 6], 'little')
        image[extent * SECTOR] = int(extra)
    elif command == 'root-dot-ident-length':
        extent = int.from_bytes(image[root_record(image, arg) + 2:root_record(image, arg) + 6], 'little')
        image[extent * SECTOR + 32] = int(extra)
    elif command == 'pvd-type':
        image[PVD] = int(arg)
    elif command == 'pvd-id-spoiled':
        image[PVD + 1:PVD + 6] = bytes(5)
    elif command == 'boot-catalog':
        boot = next(b for b in range(17, 32) if image[b * SECTOR:b * SECTOR + 6] == b'\x00CD001')
        pointer = boot * SECTOR + 71
        catalog = int.from_bytes(image[pointer:pointer + 4], 'little') * SECTOR
        if arg == 'checksum':
            image[catalog + 4] ^= 0x01
        elif arg == 'key':
            image[catalog + 30] = 0xAA
        elif arg == 'zeroed':
            image[catalog:catalog + SECTOR] = bytes(SECTOR)
        elif arg == 'past-end':
            image[pointer:pointer + 4] = (len(image) // SECTOR + 100).to_bytes(4, 'little')
        else:
            sys.exit('unknown boot catalog damage ' + arg)
    else:
        sys.exit('unknown command ' + command)
    open(path, 'wb').write(image)


if __name__ == '__main__':
    main(*sys.argv[1:5])
