# Spoils the Rock Ridge entries of an image xorriso wrote, in place, as random mutation and other
# writers do. Usage: spoil_rock_ridge.py KIND IMAGE [NAME ...]
#   Per named entry (its NM entry, which xorriso writes last, or its first entry):
#     nm-signature  the NM entry's signature made one nobody knows: no NM at all
#     nm-current    the NM entry flagged CURRENT ("."), which no entry but a dot record can be
#     nm-parent     the NM entry flagged PARENT ("..")
#     nm-short      the NM entry's length cut to 4: no name bytes, the name read as further entries
#     nm-long       the NM entry's length running past the end of its record
#     nm-len-3      the NM entry's length 3, shorter than any SUSP entry
#     first-len-3   the entry's first SUSP entry of length 3: none of its entries can be read
#     nm-empty      the NM entry's length 5: a name of no bytes
#     tf-long       the TF entry rewritten in the long form (17-byte dates), with the one
#                   modification time 2031-01-02 03:04:05 UTC; the entries after it move up,
#                   a PD entry after them
#   For the whole tree (the root's SP entry; names are not used):
#     sp-skip       a skip length that misses every entry of every record
#     sp-check      the check bytes spoiled
#     sp-length     the SP entry's own length spoiled
import sys


def record_of(data, name):
    """Offsets of the record whose NM entry holds `name` (short, of d-characters when upper-cased,
    as in xorriso's ISO 9660 names) and of that entry."""
    nm = b'NM' + bytes([5 + len(name), 1, 0]) + name
    at = data.find(nm)
    if at < 0 or data.find(nm, at + 1) >= 0:
        sys.exit('no single NM entry for %r' % name)
    for ident in (name.upper() + b';1', name.upper() + b'.;1', name.upper()):
        found = data.rfind(bytes([len(ident)]) + ident, max(at - 255, 0), at)
        if found >= 0:
            return found - 32, at
    sys.exit('no record around the NM entry of %r' % name)


def spoil_entry(data, kind, name):
    rec, nm = record_of(data, name)
    if kind == 'nm-signature':
        data[nm:nm + 2] = b'ZQ'
    elif kind == 'nm-current':
        data[nm + 4] = 0x02
    elif kind == 'nm-parent':
        data[nm + 4] = 0x04
    elif kind == 'nm-short':
        data[nm + 2] = 4
    elif kind == 'nm-long':
        data[nm + 2] = min(255, data[nm + 2] + 40)
    elif kind == 'nm-len-3':
        data[nm + 2] = 3
    elif kind == 'nm-empty':
        data[nm + 2] = 5
    elif kind == 'tf-long':
        end = rec + data[rec]
        tf = data.find(b'TF', rec + 33, end)
        if tf < 0 or data[tf + 3] != 1:
            sys.exit('no TF entry for %r' % name)
        long_tf = b'TF' + bytes([22, 1, 0x82]) + b'2031010203040500' + b'\x00'
        rest = data[tf + data[tf + 2]:end]
        body = long_tf + rest
        if len(body) > end - tf:
            sys.exit('no room for a long TF entry of %r' % name)
        room = end - tf - len(body)
        if room not in (0, 4):
            sys.exit('the long TF entry of %r leaves %d bytes' % (name, room))
        data[tf:end] = body + (b'PD\x04\x01' if room else b'')  # a padding entry (SUSP 5.2) fills the rest
    elif kind == 'first-len-3':
        ident_len = data[rec + 32]
        first = rec + 33 + ident_len + (1 if ident_len % 2 == 0 else 0)
        data[first + 2] = 3
    else:
        sys.exit('unknown kind ' + kind)


def spoil_sp(data, kind):
    at = data.find(b'SP\x07\x01\xbe\xef')
    if at < 0:
        sys.exit('no SP entry')
    if kind == 'sp-skip':
        data[at + 6] = 1  # inside the first entry: its version byte is then read as a length
    elif kind == 'sp-check':
        data[at + 5] = 0xee
    elif kind == 'sp-length':
        data[at + 2] = 3


def main(kind, path, names):
    with open(path, 'rb') as f:
        data = bytearray(f.read())
    if kind.startswith('sp-'):
        spoil_sp(data, kind)
    else:
        for name in names:
            spoil_entry(data, kind, name.encode())
    with open(path, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
