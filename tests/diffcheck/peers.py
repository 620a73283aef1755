# Runs the readers over one image: isotool (the one checked) and the peers (xorriso, 7z, bsdtar,
# libudfread). Each gives what it extracted as {path: (size, digest)} or says it could not read.
import hashlib
import os
import resource
import shutil
import signal
import stat
import subprocess
import tempfile

TIMEOUT = 30  # seconds a reader may take over one small image
ENV = dict(os.environ, LANG='C.UTF-8', LC_ALL='C.UTF-8')
# No file a reader writes may pass this: a spoiled size would have it fill the disk. A file this
# large is no oracle.
WRITE_CAP = 64 << 20
# A zisofs file a peer gives still compressed (its ZF entry spoiled): no oracle for its content.
ZISOFS_MAGIC = bytes.fromhex('37e45396c9dbd607')


def _capped():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (WRITE_CAP, WRITE_CAP))


class Run:
    def __init__(self, status, out, err, hung=False):
        self.status, self.out, self.err, self.hung = status, out, err, hung

    @property
    def crashed(self):
        return not self.hung and self.status < 0


def run(cmd, timeout=TIMEOUT):
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                           env=ENV, timeout=timeout, preexec_fn=_capped)
        return Run(p.returncode, p.stdout.decode('utf-8', 'replace'), p.stderr.decode('utf-8', 'replace'))
    except subprocess.TimeoutExpired as e:
        return Run(-9, (e.stdout or b'').decode('utf-8', 'replace'), (e.stderr or b'').decode('utf-8', 'replace'),
                   hung=True)


def fnv1a(data):
    h = 1469598103934665603  # the basis udfread_dump starts from
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return '%016x' % h


def _open_up(dirnames, dirfd):
    """Lets the walk enter the folders a reader gave any mode (a link to a folder is left alone)."""
    for d in dirnames:
        if stat.S_ISDIR(os.lstat(d, dir_fd=dirfd).st_mode):
            os.chmod(d, 0o700, dir_fd=dirfd)


def remove(folder):
    """Removes what a reader wrote, whatever modes it gave (names past PATH_MAX too: all relative to an
    open folder). A removal that fails is the checker's own error, raised once for that folder."""
    try:
        os.chmod(folder, 0o700)
        for _, dirnames, _, dirfd in os.fwalk(folder):
            _open_up(dirnames, dirfd)
        shutil.rmtree(folder)
    except OSError as e:
        raise RuntimeError('cannot remove the scratch folder %s: %r' % (folder, e)) from e


def files_under(folder, fnv=False):
    """{'/path': (size, {'sha256:HEX', 'fnv:HEX'})} of the regular files under folder (FNV-1a only when
    asked: libudfread's dump gives it). Walked relative to each open folder: a reader may write a tree
    deeper than a path may be long."""
    out = {}
    os.chmod(folder, 0o700)
    for dirpath, dirnames, filenames, dirfd in os.fwalk(folder):
        _open_up(dirnames, dirfd)
        for name in filenames:
            st = os.lstat(name, dir_fd=dirfd)
            if not stat.S_ISREG(st.st_mode) or st.st_size >= WRITE_CAP:
                continue
            os.chmod(name, 0o600, dir_fd=dirfd)
            fd = os.open(name, os.O_RDONLY, dir_fd=dirfd)
            with os.fdopen(fd, 'rb') as f:
                data = f.read()
            digests = {'sha256:' + hashlib.sha256(data).hexdigest()}
            if data.startswith(ZISOFS_MAGIC):
                digests.add('zisofs')
            if fnv:
                digests.add('fnv:' + fnv1a(data))
            out['/' + os.path.relpath(os.path.join(dirpath, name), folder)] = (len(data), digests)
    return out


def extracted(cmd_of, work, name, fnv=False):
    """Runs cmd_of(folder) and reads what it wrote there. Each run has a new folder of its own, so
    that nothing left by an earlier run (or by another reader) is taken for this one's."""
    folder = tempfile.mkdtemp(prefix=name + '-', dir=work)
    try:
        r = run(cmd_of(folder))
        files = files_under(folder, fnv)
    finally:
        remove(folder)
    return r, files


def isotool(tool, image, work, fnv=False):
    return extracted(lambda folder: [tool, 'extract', image, folder], work, 'isotool', fnv)


def xorriso(image, work):
    r, files = extracted(lambda folder: ['xorriso', '-abort_on', 'NEVER', '-osirrox', 'on',
                                         '-indev', 'stdio:' + image, '-extract', '/', folder], work, 'xorriso')
    # A file xorriso could not read whole is no oracle.
    doubtful = [line for line in r.err.splitlines() if 'FAILURE' in line or 'SORRY' in line or 'MISHAP' in line]
    # xorriso gives its boot catalog file as it would write it again, not the bytes the image holds.
    return r, {p: v for p, v in files.items()
               if 'zisofs' not in v[1] and os.path.basename(p).lower() not in ('boot.catalog', 'boot.cat')
               and not any(p[1:] in line for line in doubtful)}


def sevenzip(image, work, kind):
    return extracted(lambda folder: ['7z', 'x', '-y', '-t' + kind, '-o' + folder, image], work, '7z')


def bsdtar(image, work):
    return extracted(lambda folder: ['bsdtar', '-xf', image, '-C', folder], work, 'bsdtar')


def udfread(dump, image):
    """{'/path': (size, fnv)} of the files libudfread reads."""
    r = run([dump, image])
    files = {}
    for line in r.out.splitlines():
        parts = line[2:].rsplit(' ', 2)
        # a name holding a line break splits its line: what cannot be read back is left out
        if line.startswith('F ') and len(parts) == 3 and parts[1].isdigit():
            files[parts[0]] = (int(parts[1]), {'fnv:' + parts[2]})
    return r, files


def udf_peers(dump, image, work):
    """The files 7z or libudfread read of a UDF image; a file they both read with other bytes is left out."""
    _, by_lib = udfread(dump, image) if dump else (None, {})
    _, by_7z = sevenzip(image, work, 'udf')
    out = dict(by_7z)
    for p, v in by_lib.items():
        if p not in out:
            out[p] = v
        elif out[p][0] != v[0]:
            del out[p]
        else:
            out[p] = (v[0], out[p][1] | v[1])  # the same file: both digests name it
    return out
