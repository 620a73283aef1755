# Damages the UDF part of an image in one way, in place: the image holds the file /a.txt and the
# folder /sub with a folder /sub/deep (as the tests' source tree does). Usage: damage_udf.py IMAGE KIND;
# without arguments, lists the kinds.
import sys

from udf_image import EFE_TAG, Image


def file_entry(img):
    return img.child(img.root, 'a.txt')[1]


def sub(img):
    return img.child(img.root, 'sub')[1]


def refixed(change):
    """A change after which the descriptor's tag is made sound again, so that the reader sees the change itself."""
    def run(img, at):
        change(img, at)
        img.fix_tag(at)
    return run


def folder_loop(img):
    # /sub/deep names /sub again.
    fid, _ = img.child(sub(img), 'deep')
    img.put(fid + 24, img.block_of(sub(img)), 4)
    img.fix_tag(fid)


def unsafe_name(img):
    fid, _ = img.child(img.root, 'a.txt')
    l_iu = img.u16(fid + 36)
    img.data[fid + 38 + l_iu + 2] = ord('/')
    img.fix_tag(fid)


def bad_compression_id(img):
    fid, _ = img.child(img.root, 'a.txt')
    img.data[fid + 38 + img.u16(fid + 36)] = 5
    img.fix_tag(fid)


def name_odd_length(img):
    # a.txt's name read as 16-bit CS0: its five bytes after the id are two units and a half.
    fid, _ = img.child(img.root, 'a.txt')
    img.data[fid + 38 + img.u16(fid + 36)] = 16
    img.fix_tag(fid)


def folder_twice(img):
    # /a.txt names the entry of /sub/deep: that folder is reached twice, neither above the other.
    fid, _ = img.child(img.root, 'a.txt')
    img.put(fid + 24, img.block_of(img.child(sub(img), 'deep')[1]), 4)
    img.data[fid + 18] |= 2  # the identifier of a folder
    img.fix_tag(fid)


def folder_length_short(img):
    # The root records only the length of its parent identifier: its entries follow past that length.
    img.put(img.root + 56, 40, 8)
    img.fix_tag(img.root)


def empty_file_typed_folder(img):
    # /a.txt made an empty file (no length, no extents) whose entry is typed as a folder.
    at = file_entry(img)
    ext = img.u16(at) == EFE_TAG
    img.data[at + 27] = 4
    img.put(at + 56, 0, 8)
    img.put(at + (212 if ext else 172), 0, 4)
    img.fix_tag(at)


def reserved_ad_type(img, at):
    # The entry's allocation descriptor type becomes 7, reserved (every flag bit set).
    img.put(at + 34, 0xFF, 2)
    img.fix_tag(at)


def folder_ad_type_unsound(img):
    # /sub's allocation descriptor type reserved, and the identifier of /sub/deep spoiled: no form of
    # descriptors gives sound identifiers.
    reserved_ad_type(img, sub(img))
    fid, _ = img.child(sub(img), 'deep')
    img.data[fid + 4] ^= 0x01


def indirect_loop(img):
    # The file's entry becomes an indirect entry that names itself.
    at = file_entry(img)
    img.data[at:at + img.bs] = bytes(img.bs)
    img.put(at, 259, 2)
    img.put(at + 2, 2, 2)
    img.put(at + 12, img.block_of(at), 4)
    img.put(at + 16 + 4, 4, 2)  # ICB strategy 4
    img.put(at + 36, img.bs, 4)
    img.put(at + 40, img.block_of(at), 4)
    img.fix_tag(at, 52)


def continuation_elsewhere(img):
    # The file's one extent becomes a continuation into a block that holds no allocation extent.
    at = file_entry(img)
    _, ads, _ = img.entry(at)
    img.put(ads, (3 << 30) | img.bs, 4)
    img.fix_tag(at)


def anchor_gone(img):
    for lba in (256, len(img.data) // img.bs - 1, len(img.data) // img.bs - 257):
        if img.u16(lba * img.bs) == 2:
            img.data[lba * img.bs:lba * img.bs + 512] = bytes(512)


def partition_map(img):
    img.data[img.lvd + 440] = 7
    img.fix_tag(img.lvd)


def partition_start(img):
    img.put(img.pd + 188, 0x7FFFFF00, 4)
    img.fix_tag(img.pd)
    # The reserve sequence would mend it: spoil that one's copy too.
    for lba in range(len(img.data) // img.bs):
        at = lba * img.bs
        if at != img.pd and img.u16(at) == 5 and img.u32(at + 12) == lba:
            img.put(at + 188, 0x7FFFFF00, 4)
            img.fix_tag(at)


def entry_kind(change):
    return lambda img: change(img, file_entry(img))


KINDS = {
    'file_entry_tag_checksum': entry_kind(lambda img, at: img.data.__setitem__(at + 4, img.data[at + 4] ^ 0x01)),
    'file_entry_crc': entry_kind(lambda img, at: img.data.__setitem__(at + 44, img.data[at + 44] ^ 0x40)),
    'file_entry_not_a_descriptor': entry_kind(lambda img, at: img.data.__setitem__(slice(at, at + 16), bytes(16))),
    'file_entry_length': entry_kind(refixed(lambda img, at: img.put(at + 172, 4000, 4))),
    'file_entry_icb_strategy': entry_kind(refixed(lambda img, at: img.put(at + 20, 7, 2))),
    'file_entry_ad_type': entry_kind(refixed(lambda img, at: img.put(at + 34, 5, 2))),
    'file_entry_type_unspecified': entry_kind(refixed(lambda img, at: img.data.__setitem__(at + 27, 0))),
    'file_entry_location': entry_kind(refixed(lambda img, at: img.put(at + 12, 0, 4))),
    'file_longer_than_extents': entry_kind(refixed(lambda img, at: img.put(at + 56, 1 << 20, 8))),
    'allocation_past_end': entry_kind(refixed(lambda img, at: img.put(img.entry(at)[1] + 4, 0x00FFFFFF, 4))),
    'allocation_continuation_elsewhere': continuation_elsewhere,
    'indirect_entry_loop': indirect_loop,
    'file_set_descriptor': lambda img: img.data.__setitem__(img.fsd + 4, img.data[img.fsd + 4] ^ 0xFF),
    'root_not_a_folder': lambda img: (img.data.__setitem__(img.root + 27, 5), img.fix_tag(img.root)),
    'root_ad_type_reserved': lambda img: reserved_ad_type(img, img.root),
    'folder_ad_type_unsound': folder_ad_type_unsound,
    'folder_loop': folder_loop,
    'identifier_tag': lambda img: img.data.__setitem__(img.child(sub(img), 'deep')[0] + 4, 0),
    'unsafe_name': unsafe_name,
    'name_compression_id': bad_compression_id,
    'name_odd_length': name_odd_length,
    'folder_twice': folder_twice,
    'folder_length_short': folder_length_short,
    'empty_file_typed_folder': empty_file_typed_folder,
    'folder_length': lambda img: (img.put(sub(img) + 56, 1 << 40, 8), img.fix_tag(sub(img))),
    'anchor_gone': anchor_gone,
    'partition_map': partition_map,
    'partition_start': partition_start,
}


def main():
    if len(sys.argv) != 3:
        print('\n'.join(KINDS))
        return
    img = Image(sys.argv[1])
    KINDS[sys.argv[2]](img)
    img.save()


main()
