# The UDF side of the mutants: the fields of the anchor, the volume descriptors, the integrity
# descriptor, the file set, the root's entry, its identifiers and its children's entries. A change
# of a descriptor's body is followed by a sound tag again (checksum and CRC), so that the reader
# meets the field itself; one mutant a descriptor leaves the CRC stale, and tag fields get their
# checksum back except the checksum and CRC fields themselves.
import os
import sys

from iso_fields import spoil_bytes, spoil_whole

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools'))
from udf_image import Image, FID_TAG, EFE_TAG  # noqa: E402

TAG = [('tag.id', 0, 2, 'num'), ('tag.version', 2, 2, 'num'), ('tag.checksum', 4, 1, 'num'),
       ('tag.serial', 6, 2, 'num'), ('tag.crc', 8, 2, 'num'), ('tag.crc_length', 10, 2, 'num'),
       ('tag.location', 12, 4, 'num')]
RAW_TAG_FIELDS = ('tag.checksum', 'tag.crc', 'tag.crc_length')
ICB_TAG = [('icb.prior', 16, 4, 'num'), ('icb.strategy', 20, 2, 'num'), ('icb.param', 22, 2, 'num'),
           ('icb.max_entries', 24, 2, 'num'), ('icb.file_type', 27, 1, 'num'), ('icb.parent', 28, 6, 'num'),
           ('icb.flags', 34, 2, 'num'), ('uid', 36, 4, 'num'), ('gid', 40, 4, 'num'),
           ('permissions', 44, 4, 'num'), ('link_count', 48, 2, 'num'), ('record_format', 50, 1, 'num'),
           ('record_length', 52, 4, 'num'), ('info_length', 56, 8, 'num')]
BODIES = {
    2: [('main_vds', 16, 8, 'num'), ('reserve_vds', 24, 8, 'num')],
    1: [('vds_number', 16, 4, 'num'), ('pvd_number', 20, 4, 'num'), ('volume_id', 24, 32, 'str'),
        ('volume_sequence', 56, 2, 'num'), ('max_volume_sequence', 58, 2, 'num'), ('interchange', 60, 2, 'num'),
        ('charset_list', 64, 4, 'num'), ('volume_set_id', 72, 128, 'str'), ('charset', 200, 64, 'str')],
    4: [('vds_number', 16, 4, 'num'), ('implementation', 20, 32, 'str'), ('lv_charset', 52, 64, 'str'),
        ('lv_id', 116, 128, 'str')],
    5: [('vds_number', 16, 4, 'num'), ('flags', 20, 2, 'num'), ('number', 22, 2, 'num'),
        ('contents', 24, 32, 'str'), ('contents.id', 25, 6, 'num'), ('access_type', 184, 4, 'num'),
        ('start', 188, 4, 'num'), ('length', 192, 4, 'num'), ('implementation', 196, 32, 'str')],
    6: [('vds_number', 16, 4, 'num'), ('charset', 20, 64, 'str'), ('lv_id', 84, 128, 'str'),
        ('block_size', 212, 4, 'num'), ('domain', 216, 32, 'str'), ('domain.id', 217, 6, 'num'),
        ('domain.revision', 240, 3, 'num'), ('file_set', 248, 16, 'num'), ('map_table_length', 264, 4, 'num'),
        ('map_count', 268, 4, 'num'), ('implementation', 272, 32, 'str'), ('integrity', 432, 8, 'num'),
        ('maps', 440, 70, 'num')],
    7: [('vds_number', 16, 4, 'num'), ('descriptor_count', 20, 4, 'num')],
    8: [],
    9: [('recorded', 16, 12, 'str'), ('integrity_type', 28, 4, 'num'), ('next', 32, 8, 'num'),
        ('contents_use', 40, 32, 'str'), ('partitions', 72, 4, 'num'), ('impl_use_length', 76, 4, 'num'),
        ('free_space', 80, 4, 'num'), ('size', 84, 4, 'num')],
    256: [('recorded', 16, 12, 'str'), ('interchange', 28, 2, 'num'), ('max_interchange', 30, 2, 'num'),
          ('charset_list', 32, 4, 'num'), ('file_set_number', 40, 4, 'num'), ('charset', 48, 64, 'str'),
          ('lv_id', 112, 128, 'str'), ('fs_charset', 240, 64, 'str'), ('fs_id', 304, 32, 'str'),
          ('root', 400, 16, 'num'), ('domain', 416, 32, 'str'), ('domain.revision', 440, 3, 'num'),
          ('next', 448, 16, 'num'), ('stream_root', 464, 16, 'num')],
    261: ICB_TAG + [('blocks_recorded', 64, 8, 'num'), ('modified', 84, 12, 'str'), ('ea_icb', 112, 16, 'num'),
                    ('implementation', 128, 32, 'str'), ('unique_id', 160, 8, 'num'), ('l_ea', 168, 4, 'num'),
                    ('l_ad', 172, 4, 'num')],
    266: ICB_TAG + [('object_size', 64, 8, 'num'), ('blocks_recorded', 72, 8, 'num'), ('modified', 92, 12, 'str'),
                    ('created', 104, 12, 'str'), ('ea_icb', 136, 16, 'num'), ('stream_icb', 152, 16, 'num'),
                    ('implementation', 168, 32, 'str'), ('unique_id', 200, 8, 'num'), ('l_ea', 208, 4, 'num'),
                    ('l_ad', 212, 4, 'num')],
    FID_TAG: [('version', 16, 2, 'num'), ('characteristics', 18, 1, 'num'), ('l_fi', 19, 1, 'num'),
              ('icb', 20, 16, 'num'), ('l_iu', 36, 2, 'num')],
}
NAMES = {2: 'anchor', 1: 'pvd', 4: 'iuvd', 5: 'partition', 6: 'logical_volume', 7: 'usd', 8: 'terminator',
         9: 'integrity', 256: 'file_set', 261: 'file_entry', 266: 'ext_file_entry', FID_TAG: 'identifier'}


def descriptor_mutants(img, at, structure, outer=()):
    """`outer`: the entry that embeds this descriptor, whose tag is made sound again too."""
    data, tag = img.data, img.u16(at)
    for name, off, length, kind in TAG:
        fix = (('tag', at) + outer) if outer and name not in RAW_TAG_FIELDS else (
            None if name in RAW_TAG_FIELDS else ('checksum', at))
        for m in spoil_bytes(data, structure, name, at + off, length):
            yield m + (fix,)
    fields = list(BODIES.get(tag, []))
    if tag in (261, 266):
        header, ads, l_ad = img.entry(at)
        fields.append(('allocation', ads - at, min(l_ad, 16), 'num'))
    if tag == FID_TAG:
        fields.append(('name', 38 + img.u16(at + 36), data[at + 19], 'num'))
    for name, off, length, kind in fields:
        spoil = spoil_bytes if kind == 'num' else spoil_whole
        for m in spoil(data, structure, name, at + off, length):
            yield m + (('tag', at) + outer,)
    if fields:
        first = at + fields[0][1]
        yield (structure, 'tag.stale_crc', first, bytes([data[first] ^ 1]), (('tag',) + outer) if outer else None)


def identifiers(img, fe):
    """Offsets of every identifier of a folder, the parent's included."""
    start, length = img.dir_data(fe)
    out, off = [], 0
    while off + 38 <= length and len(out) < 64:
        f = start + off
        if img.u16(f) != FID_TAG:
            break
        out.append(f)
        off += (38 + img.u16(f + 36) + img.data[f + 19] + 3) // 4 * 4
    return out


def udf_mutants(path):
    try:
        img = Image(path)
    except (SystemExit, IndexError, ValueError):
        return
    places = [(img.anchor, 'anchor', ())]
    for lba in img.vds:
        at = lba * img.bs
        if at + 16 <= len(img.data) and img.u16(at) in NAMES:
            places.append((at, NAMES[img.u16(at)], ()))
    lvid = img.u32(img.lvd + 436) * img.bs
    if 0 < lvid < len(img.data) and img.u16(lvid) == 9:
        places.append((lvid, 'integrity', ()))
    root_kind = 'root.' + ('ext_' if img.u16(img.root) == EFE_TAG else '') + 'file_entry'
    places += [(img.fsd, 'file_set', ()), (img.root, root_kind, ())]
    start, _ = img.dir_data(img.root)
    embedded = (img.root,) if img.root < start < img.root + img.bs else ()
    for i, f in enumerate(identifiers(img, img.root)):
        places.append((f, 'root.identifier%d' % i, embedded))
        if i and not img.data[f + 18] & 8:
            entry = img.at(img.u32(f + 24))
            if entry + 176 <= len(img.data) and img.u16(entry) in (261, 266):
                places.append((entry, 'root.identifier%d.entry' % i, ()))
    seen = set()
    for at, structure, outer in places:
        if at in seen:
            continue
        seen.add(at)
        yield from descriptor_mutants(img, at, 'udf.' + structure, outer)
