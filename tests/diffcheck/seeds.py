# The sound images the checker spoils: made by the peers themselves from one small source tree, so
# that each is laid out as other tools lay it out. Every file holds its own path, so that a file
# read under another name is still known by its bytes.
import os
import shutil
import subprocess
import sys

EPOCH = 1700000000  # fixed times, so that a seed is made the same way each run
GRUB_RESCUE = '/usr/lib/grub-rescue/grub-rescue-cdrom.iso'
TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools')

# path -> how many times its line is repeated (sizes from empty to several blocks)
TREE = {
    'hello.txt': 1,
    'Long name with spaces.txt': 3,
    'big.bin': 3000,
    'empty.txt': 0,
    'dir/inner.txt': 2,
    'dir/sub/deep.txt': 5,
    'dir/sub/more.dat': 400,
    'other/x.txt': 1,
}
SECOND_SESSION = {'added/later.txt': 50, 'hello2.txt': 1}
BOOT_IMAGE = 'boot/boot.img'


def _write_tree(root, files):
    for rel, repeat in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as out:
            out.write(('%s %s\n' % (rel, 'x' * 40)).encode() * repeat)
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            os.utime(os.path.join(dirpath, name), (EPOCH, EPOCH))


def _run(cmd, **kw):
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH), LANG='C.UTF-8', LC_ALL='C.UTF-8')
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, **kw)


def _xorriso_rj(src, out):
    _run(['xorriso', '-as', 'mkisofs', '-R', '-J', '-o', out, src])


def _xorriso_zisofs(src, out):
    _run(['xorriso', '-outdev', out, '-map', src, '/', '-set_filter_r', '--zisofs', '/', '--', '-commit'])


def _xorriso_multisession(src, out):
    _run(['xorriso', '-outdev', out, '-joliet', 'on', '-map', src, '/', '-commit'])
    second = src + '-second'
    _write_tree(second, SECOND_SESSION)
    _run(['xorriso', '-dev', out, '-joliet', 'on', '-map', second, '/', '-rm', '/other/x.txt', '--', '-commit'])


def _xorriso_boot(src, out):
    boot = src + '-boot'
    shutil.copytree(src, boot, dirs_exist_ok=True)
    _write_tree(boot, {BOOT_IMAGE: 60})
    _run(['xorriso', '-as', 'mkisofs', '-R', '-J', '-b', BOOT_IMAGE, '-no-emul-boot', '-boot-load-size', '4',
          '-o', out, boot])


def _genisoimage_udf(src, out):
    _run(['genisoimage', '-quiet', '-input-charset', 'utf-8', '-R', '-J', '-udf', '-o', out, src])


def _genisoimage_joliet(src, out):
    _run(['genisoimage', '-quiet', '-input-charset', 'utf-8', '-J', '-o', out, src])


def _genisoimage_udf_alone(src, out):
    # UDF and plain ISO 9660 names: the UDF tree is the one shown.
    _run(['genisoimage', '-quiet', '-input-charset', 'utf-8', '-udf', '-o', out, src])


def _mkudffs(src, out):
    with open(out, 'wb') as f:
        f.truncate(2 << 20)
    _run(['mkudffs', '--media-type=dvd', '--label=SEED', out])
    _run([sys.executable, os.path.join(TOOLS, 'add_udf_files.py'), out])


def _grub_rescue(src, out):
    shutil.copyfile(GRUB_RESCUE, out)


# name -> (maker, whether UDF readers are the peers: the image is UDF alone, or UDF is the name space
# isotool shows and xorriso reads the other)
SEEDS = {
    'xorriso-rj': (_xorriso_rj, False),
    'xorriso-zisofs': (_xorriso_zisofs, False),
    'xorriso-multisession': (_xorriso_multisession, False),
    'xorriso-boot': (_xorriso_boot, False),
    'genisoimage-udf': (_genisoimage_udf, False),
    'genisoimage-joliet': (_genisoimage_joliet, False),
    'genisoimage-udf-iso': (_genisoimage_udf_alone, True),
    'mkudffs': (_mkudffs, True),
    'grub-rescue': (_grub_rescue, False),
}


def make_seeds(folder, names):
    """Writes each named seed as folder/NAME.iso once; returns {name: path}."""
    os.makedirs(folder, exist_ok=True)
    src = os.path.join(folder, 'src')
    if not os.path.isdir(src):
        _write_tree(src, TREE)
    made = {}
    for name in names:
        path = os.path.join(folder, name + '.iso')
        if not os.path.exists(path):
            SEEDS[name][0](src, path + '.part')
            os.replace(path + '.part', path)
        made[name] = path
    return made
