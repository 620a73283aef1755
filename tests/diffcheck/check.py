# Checks one mutant: isotool's extraction against what the peers read of the same bytes. Every file
# a peer reads must be extracted by isotool with the same bytes (under its own name or another, as
# the name spaces differ) or be named in isotool's warnings; isotool may refuse the image only where
# every peer refuses it too.
import os
import re
import sys

import peers

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools'))
from udf_image import crc_itu_t  # noqa: E402


def apply(data, at, new, fix):
    """The seed's bytes with one field changed; `fix` makes a UDF tag sound again afterwards."""
    out = bytearray(data)
    out[at:at + len(new)] = new
    if fix:
        # ('checksum', AT): the tag's checksum; ('tag', AT, OUTER...): its CRC and checksum, then those
        # of the entries that embed it; ('tag', OUTER): the embedding entry's alone
        kind, tags = fix[0], fix[1:]
        for i, tag in enumerate(tags):
            if kind == 'tag' or i:
                crc_len = int.from_bytes(out[tag + 10:tag + 12], 'little')
                crc = crc_itu_t(out[tag + 16:tag + 16 + crc_len])
                out[tag + 8:tag + 10] = crc.to_bytes(2, 'little')
            out[tag + 4] = sum(out[tag + i] for i in range(16) if i != 4) & 0xFF
    return out


def normal(path):
    """A path as the name spaces can agree on it: no case, no ';1' version, no trailing dot."""
    parts = []
    for part in path.lower().split('/'):
        part = re.sub(r';\d*$', '', part)
        parts.append(part[:-1] if part.endswith('.') and part not in ('.', '..') else part)
    return '/'.join(parts)


def named(path, warnings):
    """Whether the warnings name the file or a folder above it."""
    text = normal(warnings)
    if "'/'" in text:
        return True  # the root's entries after a damaged record, left out and named by their folder
    if "'" + normal(path) in text:
        return True  # a name a peer cuts short (at a NUL, say) that the warning gives whole
    pieces = [p for p in normal(path).split('/') if p]
    return any(re.search(r"(^|[/'\"\s])" + re.escape(p) + r"($|[/'\"\s,:;)\\])", text) for p in pieces)


def refused(run):
    return run.status != 0 and 'not extracted:' not in run.err


def peer_reads(image, work, udf_only):
    """'PEER read N files' for each other peer that read an image isotool refused without an error (7z
    gives a mash of files from an image it could not open)."""
    if udf_only:
        return []
    found = []
    for name, (r, files) in (('7z', peers.sevenzip(image, work, 'iso')), ('bsdtar', peers.bsdtar(image, work))):
        if files and r.status == 0:
            found.append('%s read %d files' % (name, len(files)))
    return found


_sound = {}


def sound_files(seed, dump, work, udf_only):
    """{digest: path} of every file the peers read of the unspoiled seed: a peer's file of a mutant
    counts only when it has one of these digests (spoiled data read without a word is no oracle)."""
    if seed not in _sound:
        files = peers.udf_peers(dump, seed, work) if udf_only else peers.xorriso(seed, work)[1]
        _sound[seed] = {d: p for p, (_, ds) in files.items() for d in ds}
        # an empty file counts only under its own name: any file cut to nothing would pass as it
        _sound[seed].update({'empty:' + normal(p): p for p, (size, _) in files.items() if not size})
    return _sound[seed]



def named_spoiled(sound_path, warnings):
    """Whether the warnings name the file or a folder above it by its spoiled name: a quoted path of
    as many parts as the sound one that differs from it in one part (a peer may read the spoiled
    name otherwise, cut at a NUL or dropped, which moves the file)."""
    parts = normal(sound_path).split('/')
    for quoted in re.findall(r"'(/[^']*)'", warnings):
        q = normal(quoted).split('/')
        for depth in range(2, len(parts) + 1):
            if len(q) == depth and sum(a != b for a, b in zip(q, parts[:depth])) <= 1:
                return True
    return False


def check(tool, dump, image, work, udf_only, sound=None):
    """[(what went wrong, detail)] for one image; empty when isotool agrees with the peers. `sound`:
    the files of the unspoiled seed ({digest: path}) that a peer's file must be one of to count
    (all count without it)."""
    mine_run, mine = peers.isotool(tool, image, work, fnv=udf_only)
    if mine_run.hung:
        return [('hang', 'isotool extract ran over %ds' % peers.TIMEOUT)]
    if mine_run.crashed:
        return [('crash', 'isotool extract ended by signal %d' % -mine_run.status)]
    if udf_only:
        expected = peers.udf_peers(dump, image, work)
        readers = 'libudfread/7z'
    else:
        _, expected = peers.xorriso(image, work)
        readers = 'xorriso'
    if sound is not None:
        expected = {p: v for p, v in expected.items()
                    if v[1] & sound.keys() and (v[0] or 'empty:' + normal(p) in sound)}
    message = first_line(mine_run.err)
    if refused(mine_run) and not mine:
        seen = (['%s read %d files' % (readers, len(expected))] if expected else []) + peer_reads(
            image, work, udf_only)
        if seen:
            return [('refused while peers read', '%s; isotool: %s' % (', '.join(seen), message))]
        return []
    by_path = {normal(p): v for p, v in mine.items()}
    digests = set()
    for _, d in mine.values():
        digests |= d
    failures = []
    for path, (size, want) in sorted(expected.items()):
        got = by_path.get(normal(path))
        if got and got[1] & want:
            continue
        if not got and digests & want:
            continue  # read under another name space's name
        sound_path = next((sound[d] for d in want if sound and d in sound), path)
        if named(path, mine_run.err) or named_spoiled(sound_path, mine_run.err):
            if 'not extracted:' in mine_run.err and named(path, errors(mine_run.err)):
                failures.append(('named as not extracted', '%s (%d bytes) read by %s' % (path, size, readers)))
            continue
        if got:
            failures.append(('bytes differ', '%s: %d bytes from isotool, %d from %s' % (path, got[0], size, readers)))
        else:
            failures.append(('file missing', '%s (%d bytes) read by %s; isotool: %s' % (path, size, readers, message)))
    return failures


def errors(err):
    return '\n'.join(line for line in err.splitlines() if 'not extracted:' in line)


def first_line(err):
    lines = [line for line in err.splitlines() if line.strip()]
    return lines[0][:300] if lines else '(nothing on standard error)'


def check_mutant(tool, dump, seed_path, udf_only, at, new, fix, work):
    with open(seed_path, 'rb') as f:
        data = f.read()
    image = os.path.join(work, 'mutant.iso')
    before = set(os.listdir(work))
    with open(image, 'wb') as f:
        f.write(apply(data, at, new, fix))
    try:
        failures = check(tool, dump, image, work, udf_only, sound_files(seed_path, dump, work, udf_only))
    finally:
        os.remove(image)
    # each reader writes into a folder of its own, removed after it: anything else is a write outside it
    outside = sorted(set(os.listdir(work)) - before)
    for name in outside:
        path = os.path.join(work, name)
        if os.path.isdir(path) and not os.path.islink(path):
            peers.remove(path)
        else:
            os.remove(path)
    if outside:
        failures.append(('wrote outside its folder', ', '.join(outside)))
    return failures
