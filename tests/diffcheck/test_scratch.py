# The checker's scratch folders: what one reader leaves must never be taken for the next one's, nor
# stop the mutants after it.
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check  # noqa: E402
import peers  # noqa: E402

DEEP = 120  # folders of 40 characters: a path past PATH_MAX


def write_deep(folder):
    """A tree no full path can reach, its top folder of mode 0, as a reader that works relative to
    open folders may write it."""
    fd = os.open(folder, os.O_RDONLY)
    for _ in range(DEEP):
        os.mkdir('d' * 40, dir_fd=fd)
        inner = os.open('d' * 40, os.O_RDONLY, dir_fd=fd)
        os.close(fd)
        fd = inner
    with os.fdopen(os.open('f', os.O_WRONLY | os.O_CREAT, 0, dir_fd=fd), 'wb') as f:
        f.write(b'deep')
    os.close(fd)
    os.symlink('/nonexistent', os.path.join(folder, 'dangling'))
    os.chmod(os.path.join(folder, 'd' * 40), 0)


class ScratchTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix='tv-diffcheck-test-')

    def tearDown(self):
        peers.remove(self.work)

    def test_deep_tree_is_read_and_removed_and_the_next_run_starts_clean(self):
        folder = tempfile.mkdtemp(dir=self.work)
        write_deep(folder)
        files = peers.files_under(folder)
        self.assertEqual([size for size, _ in files.values()], [4])
        peers.remove(folder)
        self.assertEqual(os.listdir(self.work), [])
        run, files = peers.extracted(lambda f: ['touch', os.path.join(f, 'x')], self.work, 'reader')
        self.assertEqual((run.status, list(files)), (0, ['/x']))
        self.assertEqual(os.listdir(self.work), [])

    def test_a_removal_that_fails_is_the_checkers_error(self):
        with self.assertRaisesRegex(RuntimeError, 'cannot remove the scratch folder'):
            peers.remove(os.path.join(self.work, 'gone'))

    def test_a_write_beside_the_readers_folder_is_a_failure_and_is_cleared(self):
        seed = os.path.join(self.work, 'seed.iso')
        with open(seed, 'wb') as f:
            f.write(bytes(4096))
        work = tempfile.mkdtemp(dir=self.work)
        outside = os.path.join(work, 'outside')
        tool = os.path.join(self.work, 'writes-beside.sh')
        with open(tool, 'w') as f:
            f.write('#!/bin/sh\nmkdir -p "%s/sub"\nexit 1\n' % outside)
        os.chmod(tool, 0o755)
        check._sound[seed] = {}
        failures = check.check_mutant(tool, None, seed, True, 0, b'\1', None, work)
        self.assertIn(('wrote outside its folder', 'outside'), failures)
        self.assertFalse(os.path.exists(outside))


if __name__ == '__main__':
    unittest.main()
