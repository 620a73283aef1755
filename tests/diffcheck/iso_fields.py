# The ISO 9660 side of the mutants: where each field of the volume descriptors, the El Torito boot
# record and catalog, the first records of each tree and every SUSP entry head lies in a seed.
# A mutant is (structure, field, offset, new bytes): one field changed, everything else as written.

SECTOR = 2048

# (name, offset, length, kind): 'num' fields are spoiled byte by byte, 'str' fields whole.
VOLUME_FIELDS = [
    ('type', 0, 1, 'num'), ('id', 1, 5, 'str'), ('version', 6, 1, 'num'), ('flags', 7, 1, 'num'),
    ('system_id', 8, 32, 'str'), ('volume_id', 40, 32, 'str'), ('space_size', 80, 8, 'num'),
    ('escapes', 88, 32, 'num'), ('set_size', 120, 4, 'num'), ('sequence', 124, 4, 'num'),
    ('block_size', 128, 4, 'num'), ('path_table_size', 132, 8, 'num'), ('l_path_table', 140, 4, 'num'),
    ('opt_l_path_table', 144, 4, 'num'), ('m_path_table', 148, 4, 'num'), ('opt_m_path_table', 152, 4, 'num'),
    ('set_id', 190, 128, 'str'), ('publisher', 318, 128, 'str'),
    ('preparer', 446, 128, 'str'), ('application', 574, 128, 'str'), ('copyright', 702, 37, 'str'),
    ('abstract', 739, 37, 'str'), ('bibliographic', 776, 37, 'str'), ('created', 813, 17, 'str'),
    ('modified', 830, 17, 'str'), ('expires', 847, 17, 'str'), ('effective', 864, 17, 'str'),
    ('structure_version', 881, 1, 'num'), ('application_use', 883, 512, 'str'),
]
BOOT_RECORD_FIELDS = [
    ('type', 0, 1, 'num'), ('id', 1, 5, 'str'), ('version', 6, 1, 'num'), ('boot_system_id', 7, 32, 'str'),
    ('boot_id', 39, 32, 'str'), ('catalog', 71, 4, 'num'),
]
OTHER_DESCRIPTOR_FIELDS = [('type', 0, 1, 'num'), ('id', 1, 5, 'str'), ('version', 6, 1, 'num')]
RECORD_FIELDS = [
    ('length', 0, 1), ('ext_attr_length', 1, 1), ('extent', 2, 8), ('size', 10, 8), ('date', 18, 7),
    ('flags', 25, 1), ('unit_size', 26, 1), ('gap', 27, 1), ('volume_sequence', 28, 4), ('name_length', 32, 1),
]
CATALOG_FIELDS = [
    ('validation.header', 0, 1), ('validation.platform', 1, 1), ('validation.reserved', 2, 2),
    ('validation.id', 4, 24), ('validation.checksum', 28, 2), ('validation.key', 30, 2),
    ('default.indicator', 32, 1), ('default.media', 33, 1), ('default.load_segment', 34, 2),
    ('default.system_type', 36, 1), ('default.unused', 37, 1), ('default.sector_count', 38, 2),
    ('default.load_rba', 40, 4), ('section.header', 64, 1), ('section.platform', 65, 1),
    ('section.entries', 66, 2), ('section.entry.indicator', 96, 1), ('section.entry.media', 97, 1),
    ('section.entry.sector_count', 102, 2), ('section.entry.load_rba', 104, 4),
]
FIRST_RECORDS = 4  # ".", ".." and the first two entries of each folder looked at


def byte_values(orig):
    return [v for v in (0x00, 0xFF, orig ^ 0x01) if v != orig]


def spoil_bytes(data, structure, field, start, length):
    """Every byte of the range on its own: 0, 255 and its lowest bit flipped."""
    for at in range(start, min(start + length, len(data))):
        for v in byte_values(data[at]):
            yield (structure, field, at, bytes([v]))


def spoil_whole(data, structure, field, start, length):
    """The whole field zeroed and filled with 255, and its first byte's lowest bit flipped."""
    old = bytes(data[start:start + length])
    for new in (b'\0' * length, b'\xff' * length, bytes([old[0] ^ 1]) + old[1:]):
        if new != old:
            yield (structure, field, start, new)


def spoil_fields(data, structure, base, fields):
    for name, off, length, kind in fields:
        spoil = spoil_bytes if kind == 'num' else spoil_whole
        yield from spoil(data, structure, name, base + off, length)


def u32(data, at):
    return int.from_bytes(data[at:at + 4], 'little')


def descriptors(data):
    """(offset, type, standard id) of each volume descriptor, the terminator and what follows it."""
    out = []
    at = 16 * SECTOR
    while at + SECTOR <= len(data) and len(out) < 32:
        ident = bytes(data[at + 1:at + 6])
        if ident not in (b'CD001', b'BEA01', b'NSR02', b'NSR03', b'TEA01'):
            break
        out.append((at, data[at], ident))
        at += SECTOR
    return out


def records(data, extent, length, limit):
    """Offsets of the first `limit` records of the folder at `extent` (a zero byte ends a sector)."""
    out, off, start = [], 0, extent * SECTOR
    while off < length and len(out) < limit and start + off < len(data):
        size = data[start + off]
        if size == 0:
            off = (off // SECTOR + 1) * SECTOR
            continue
        out.append(start + off)
        off += size
    return out


def all_records(data, extent, length):
    return records(data, extent, length, 1 << 16)


def susp_heads(data, record, skip):
    """Offsets and signatures of the SUSP entries of a record, its continuation areas followed."""
    name_len = data[record + 32]
    start = record + 33 + name_len + (1 - name_len % 2) + skip
    areas = [(start, record + data[record])]
    seen = 0
    while areas and seen < 256:
        at, end = areas.pop(0)
        while at + 4 <= end and seen < 256:
            sig, size = bytes(data[at:at + 2]), data[at + 2]
            if size < 4:
                break
            yield at, sig.decode('latin-1')
            seen += 1
            if sig == b'CE' and size >= 28:
                ce = u32(data, at + 4) * SECTOR + u32(data, at + 12)
                if ce + u32(data, at + 20) <= len(data):
                    areas.append((ce, ce + u32(data, at + 20)))
            if sig == b'ST':
                break
            at += size


def spoil_record(data, structure, at, skip=0):
    for name, off, length in RECORD_FIELDS:
        yield from spoil_bytes(data, structure, name, at + off, length)
    name_len = data[at + 32]
    yield from spoil_bytes(data, structure, 'name', at + 33, name_len)
    # the system use bytes, each named by the SUSP entry that holds it
    su_start, end = at + 33 + name_len + (1 - name_len % 2), at + data[at]
    owner = {}
    for head, sig in susp_heads(data, at, skip):
        for b in range(head, min(head + max(data[head + 2], 4), end)):
            owner[b] = 'su.%s.%s' % (clean(sig), 'head' if b < head + 4 else 'body')
    for b in range(su_start, end):
        yield from spoil_bytes(data, structure, owner.get(b, 'system_use'), b, 1)


def clean(sig):
    return ''.join(c if c.isalnum() else '?' for c in sig)


def spoil_susp(data, tree, record, skip):
    for at, sig in susp_heads(data, record, skip):
        structure = 'susp.' + clean(sig)
        for field, off, values in (('signature', 0, None), ('signature', 1, None), ('length', 2, None),
                                   ('version', 3, [0, 2, 0xFF])):
            orig = data[at + off]
            vals = values or (byte_values(orig) + ([orig + 1, orig - 1, 4] if off == 2 else []))
            for v in sorted(set(vals)):
                if 0 <= v <= 255 and v != orig:
                    yield (structure + '(' + tree + ')', field, at + off, bytes([v]))


def tree_mutants(data, tree, root_at):
    """The first records of a tree's root and of its first folder, and every SUSP head in both."""
    extent, length = u32(data, root_at + 2), u32(data, root_at + 10)
    folders = [('root', extent, length)]
    recs = all_records(data, extent, length)
    for at in recs[2:]:
        if data[at + 25] & 2:
            folders.append(('folder', u32(data, at + 2), u32(data, at + 10)))
            break
    skip = 0
    if recs and bytes(data[recs[0] + 34:recs[0] + 36]) == b'SP':
        skip = data[recs[0] + 40]
    names = ['dot', 'dotdot'] + ['entry%d' % i for i in range(1, FIRST_RECORDS - 1)]
    for where, ext, size in folders:
        for at in all_records(data, ext, size):
            yield from spoil_susp(data, tree, at, skip)
        for i, at in enumerate(records(data, ext, size, FIRST_RECORDS)):
            yield from spoil_record(data, '%s.%s.%s' % (tree, where, names[i]), at, skip)


def catalog_mutants(data, catalog_block):
    at = catalog_block * SECTOR
    if at + 128 > len(data):
        return
    for name, off, length in CATALOG_FIELDS:
        yield from spoil_bytes(data, 'catalog', name, at + off, length)
    # the whole catalog zeroed and the validation entry's first bytes flipped: damage of the kind seen
    yield ('catalog', 'whole', at, b'\0' * 64)


def iso_mutants(data):
    vds = descriptors(data)
    svd_count = 0
    for at, kind, ident in vds:
        if ident != b'CD001':
            yield from spoil_fields(data, 'vrs.' + ident.decode(), at, OTHER_DESCRIPTOR_FIELDS)
        elif kind == 1:
            yield from spoil_fields(data, 'pvd', at, VOLUME_FIELDS)
            yield from spoil_record(data, 'pvd.root_record', at + 156)
            yield from tree_mutants(data, 'iso', at + 156)
        elif kind == 2:
            svd_count += 1
            name = 'svd' if svd_count == 1 else 'svd%d' % svd_count
            yield from spoil_fields(data, name, at, VOLUME_FIELDS)
            yield from spoil_record(data, name + '.root_record', at + 156)
            yield from tree_mutants(data, 'joliet' if svd_count == 1 else name, at + 156)
        elif kind == 0:
            yield from spoil_fields(data, 'boot_record', at, BOOT_RECORD_FIELDS)
            if bytes(data[at + 7:at + 30]) == b'EL TORITO SPECIFICATION':
                yield from catalog_mutants(data, u32(data, at + 71))
        else:
            yield from spoil_fields(data, 'terminator', at, OTHER_DESCRIPTOR_FIELDS)
