#!/usr/bin/env python3
"""A differential check of isotool against the peers on images spoiled one field at a time.

Seeds come from xorriso (-R -J, zisofs, two sessions, El Torito), genisoimage (-R -J -udf, -J alone,
-udf alone), mkudffs (with files added) and Debian's grub-rescue-cdrom.iso. Each mutant changes one
field of one seed (see iso_fields.py and udf_fields.py); for each, every file xorriso extracts (7z or
libudfread where isotool shows UDF) with the bytes it has in the sound seed must be extracted by
isotool byte for byte or be named in its warnings, and isotool may refuse the image only when 7z and
bsdtar refuse it too. A crash, or a run over 30 s, is a failure. Failures are grouped into classes
(the structure and field spoiled, what went wrong); each class is shown once with a reproducer.

  Fixed sample (the CTest test tools_diffcheck_sample; fails on a class not listed in KNOWN):
    tests/diffcheck/diffcheck.py --isotool build/bin/isotool --udfread build/bin/udfread_dump --sample
  Full sweep (about 32,600 mutants; about ten minutes with -j 4):
    tests/diffcheck/diffcheck.py --isotool build/bin/isotool --udfread build/bin/udfread_dump -j 4 \\
        --report sweep.md --results sweep.jsonl
  One mutant, rebuilt (and checked with --check):
    tests/diffcheck/diffcheck.py --isotool build/bin/isotool --mutant SEED OFFSET HEX [--fix KIND:AT[:OUTER]] \\
        -o m.iso [--check]
"""
import argparse
import json
import multiprocessing
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check  # noqa: E402
import seeds  # noqa: E402
from iso_fields import iso_mutants  # noqa: E402
from udf_fields import udf_mutants  # noqa: E402

# Classes known and left for later: the sample reports them without failing. Each line is a pattern
# over the class name and why it still fails. Take a line out once its mend is in.
KNOWN = []
SAMPLE_PER_SEED = 24  # mutants of each seed in the sample, spread over all of its fields


def mutants_of(path):
    with open(path, 'rb') as f:
        data = f.read()
    seen, out = set(), []
    for m in list(iso_mutants(data)) + list(udf_mutants(path)):
        structure, field, at, new = m[:4]
        fix = m[4] if len(m) > 4 else None
        key = (at, new, fix)
        if key not in seen and data[at:at + len(new)] != new:
            seen.add(key)
            out.append((structure, field, at, new, fix))
    return out


def class_name(structure, field, what):
    structure = re.sub(r'(entry|identifier)\d+', r'\1N', structure)
    return '%s.%s: %s' % (structure, field, what)


def known(name):
    for pattern, why in KNOWN:
        if re.search(pattern, name):
            return why
    return None


def fix_text(fix):
    return ':'.join(str(x) for x in fix) if fix else None


def reproducer(seed, at, new, fix):
    return ('python3 tests/diffcheck/diffcheck.py --isotool build/bin/isotool --mutant %s %d %s%s -o m.iso'
            % (seed, at, new.hex(), ' --fix ' + fix_text(fix) if fix else ''))


_job = {}


def _init(tool, dump, base):
    _job.update(tool=tool, dump=dump, work=tempfile.mkdtemp(prefix='w', dir=base))


def _run_one(task):
    seed, path, udf_only, (structure, field, at, new, fix) = task
    try:
        failures = check.check_mutant(_job['tool'], _job['dump'], path, udf_only, at, new, fix, _job['work'])
    except Exception as e:  # a tool that cannot be run, a full disk: shown as a class, not a lost sweep
        failures = [('checker error', repr(e))]
    return seed, structure, field, at, new, fix, failures


def sweep(args, tasks):
    classes, started, done = {}, time.time(), 0
    results = open(args.results, 'w') if args.results else None
    base = tempfile.mkdtemp(prefix='tv-diffcheck-', dir=args.work)
    with multiprocessing.Pool(args.jobs, _init, (args.isotool, args.udfread, base)) as pool:
        for seed, structure, field, at, new, fix, failures in pool.imap_unordered(_run_one, tasks, chunksize=4):
            done += 1
            if results:
                results.write(json.dumps({'seed': seed, 'structure': structure, 'field': field, 'offset': at,
                                          'bytes': new.hex(), 'fix': fix_text(fix), 'failures': failures}) + '\n')
            for name, detail in {class_name(structure, field, what): detail for what, detail in failures}.items():
                c = classes.setdefault(name, {'count': 0, 'seeds': set(), 'seed': seed, 'at': at, 'new': new,
                                              'fix': fix, 'detail': detail})
                c['count'] += 1  # mutants, not files
                c['seeds'].add(seed)
            if args.progress and done % args.progress == 0:
                print('%d of %d mutants, %d classes, %.0fs' % (done, len(tasks), len(classes),
                                                                time.time() - started), flush=True)
                if args.report:
                    write_report(args.report, classes, done, len(tasks), time.time() - started)
    if results:
        results.close()
    os.system('rm -rf "%s"' % base)
    return classes, time.time() - started


def write_report(path, classes, done, total, seconds):
    with open(path, 'w', errors='backslashreplace') as out:
        out.write(report(classes, done, total, seconds))


def report(classes, done, total, seconds):
    lines = ['%d of %d mutants checked in %.0f s; %d classes' % (done, total, seconds, len(classes)), '']
    for name, c in sorted(classes.items(), key=lambda kv: -kv[1]['count']):
        why = known(name)
        lines += ['- **%s**: %d mutants (seeds %s)%s' % (name, c['count'], ', '.join(sorted(c['seeds'])),
                                                        ' (known: %s)' % why if why else ''),
                  '  - e.g. %s offset %d bytes %s%s: %s' % (c['seed'], c['at'], c['new'].hex(),
                                                           ' fix ' + fix_text(c['fix']) if c['fix'] else '',
                                                           c['detail']),
                  '  - `%s`' % reproducer(c['seed'], c['at'], c['new'], c['fix'])]
    return '\n'.join(lines) + '\n'


def seeds_sound(args, made):
    """Whether the peers read every seed whole and isotool agrees: else the checker is blind."""
    work = tempfile.mkdtemp(prefix='tv-diffcheck-', dir=args.work)
    sound = True
    for name, path in made.items():
        udf_only = seeds.SEEDS[name][1]
        files = check.sound_files(path, args.udfread, work, udf_only)
        failures = check.check(args.isotool, args.udfread, path, work, udf_only, files)
        if not files or failures:
            print('seed %s: the peers read %d files; %s' % (name, len(set(files.values())), failures or 'no failure'))
            sound = False
    os.rmdir(work)
    return sound


def default_work():
    """/dev/shm when it has room for a few workers' images and extractions (a container's may hold
    only 64 MB), else the system's temporary folder."""
    try:
        st = os.statvfs('/dev/shm')
        return '/dev/shm' if st.f_bavail * st.f_frsize > (2 << 30) else None
    except OSError:
        return None


def parse_fix(text):
    if not text:
        return None
    kind, *tags = text.split(':')
    return (kind,) + tuple(int(t) for t in tags)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--isotool', required=True)
    p.add_argument('--udfread', help='the udfread_dump tool (libudfread); without it, 7z alone reads UDF')
    p.add_argument('--seeds', default=os.path.join(tempfile.gettempdir(), 'tv-diffcheck-seeds-%d' % os.getuid()))
    p.add_argument('--work', default=default_work(),
                   help='folder for the scratch files (default: /dev/shm where it has room)')
    p.add_argument('-j', '--jobs', type=int, default=2)
    p.add_argument('--sample', action='store_true', help='the fixed sample of the CTest test')
    p.add_argument('--seed', action='append', choices=sorted(seeds.SEEDS), help='only these seeds')
    p.add_argument('--report', help='write the classes as Markdown here')
    p.add_argument('--results', help='write one JSON line per mutant here')
    p.add_argument('--progress', type=int, default=0, help='print progress every N mutants')
    p.add_argument('--mutant', nargs=3, metavar=('SEED', 'OFFSET', 'HEX'))
    p.add_argument('--fix', help='with --mutant: KIND:AT[:OUTER], the UDF tag made sound again (tag or checksum)')
    p.add_argument('-o', '--output', help='with --mutant: where to write it')
    p.add_argument('--check', action='store_true', help='with --mutant: check it and print what went wrong')
    args = p.parse_args()
    sys.stdout.reconfigure(errors='backslashreplace')
    args.isotool = os.path.abspath(args.isotool)
    args.udfread = os.path.abspath(args.udfread) if args.udfread else None

    if args.mutant:
        seed, at, new = args.mutant[0], int(args.mutant[1]), bytes.fromhex(args.mutant[2])
        path = seeds.make_seeds(args.seeds, [seed])[seed]
        fix = parse_fix(args.fix)
        if args.output:
            with open(path, 'rb') as f:
                data = f.read()
            with open(args.output, 'wb') as f:
                f.write(check.apply(data, at, new, fix))
        if args.check:
            work = tempfile.mkdtemp(dir=args.work)
            for what, detail in check.check_mutant(args.isotool, args.udfread, path, seeds.SEEDS[seed][1], at, new,
                                                   fix, work):
                print('%s: %s' % (what, detail))
            os.rmdir(work)
        return 0

    names = args.seed or list(seeds.SEEDS)
    made = seeds.make_seeds(args.seeds, names)
    if not seeds_sound(args, made):
        return 1
    tasks = []
    for name in names:
        ms = mutants_of(made[name])
        if args.sample:
            step = max(1, len(ms) // SAMPLE_PER_SEED)
            ms = ms[::step][:SAMPLE_PER_SEED]
        tasks += [(name, made[name], seeds.SEEDS[name][1], m) for m in ms]
    classes, seconds = sweep(args, tasks)
    text = report(classes, len(tasks), len(tasks), seconds)
    if args.report:
        write_report(args.report, classes, len(tasks), len(tasks), seconds)
    print(text)
    unknown = [n for n in classes if not known(n)]
    if unknown:
        print('classes not in KNOWN (neither mended nor left for later with a reason):\n  '
              + '\n  '.join(sorted(unknown)))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
