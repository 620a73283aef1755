#!/usr/bin/env bash
# Re-saves an opened image of three 1 GB files with one small file added, alternately with the
# editor's save (save_bench: the Save command's worker on the opened image) and with
# `xorriso -indev A -outdev B -map small /small`. While each runs it watches the temporary folder
# (TMPDIR, private and empty at the start) and the target's folder, and reports the most each held.
# Then it times `isotool copy` of an image of 100,000 files (100 folders of 1,000), and of images of one
# chain of 400, 600, 1,000 and 2,000 folders with a file at its end (`xorriso -as mkisofs -R -J` of
# d/d/.../d/leaf.txt) beside `xorriso -indev A -outdev B -map small /small` of the same image. With
# BEFORE naming an older isotool, that one's `isotool copy` runs beside them (on chains of at most 600).
# The memory part copies images of 200,000 and 1,000,000 one-byte files (folders of 1,000) with
# `isotool copy`, beside `xorriso -indev A -outdev B -map small /small` (with nothing to change,
# -commit writes no image at all) and BEFORE's copy, for the peak memory of an unchanged save.
#
#   bench/workers/save_bench.sh [BUILD_DIR] [RUNS]      default: build 3
#   BENCH_DIR  where the data goes (default /tmp; about 10 GB at the peak), removed afterwards
#   BEFORE     another isotool binary to time on the 100,000-file image
#   BENCH_ONLY "large many deep memory" (the default) or some of them
#   DEEP_LEVELS the chains' depths (default "400 600 1000 2000")
#   MEMORY_FOLDERS the memory part's images, as folders of 1,000 files (default "200 1000")
set -euo pipefail

build=${1:-build}
runs=${2:-3}
bench=$(realpath "$build/bin/save_bench")
isotool=$(realpath "$build/bin/isotool")
export LANG=C.UTF-8 LC_ALL=C.UTF-8

[ -x "$bench" ] || { echo "save_bench not found in $build/bin (build with -DTV_BUILD_TESTS=ON)" >&2; exit 1; }
for t in xorriso /usr/bin/time python3 md5sum; do
    command -v "$t" >/dev/null || { echo "missing $t (apt-get install xorriso time)" >&2; exit 1; }
done
work=$(mktemp -d "${BENCH_DIR:-/tmp}/tv-save-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
tmp=$work/tmp
out=$work/out
mkdir -p "$tmp" "$out" "$work/src"
only=${BENCH_ONLY:-"large many deep memory"}

# measure NAME COMMAND...: wall time and peak memory of the command, and the most bytes the
# temporary folder and the target's folder held while it ran.
measure() {
    local name=$1
    shift
    TMPDIR=$tmp /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" &
    local pid=$! max_tmp=0 max_out=0 t o
    while kill -0 "$pid" 2>/dev/null; do
        # Files come and go while du counts: a vanished one is no error.
        t=$(du -sb "$tmp" 2>/dev/null | cut -f1) || true
        o=$(du -sb "$out" 2>/dev/null | cut -f1) || true
        ((${t:-0} > max_tmp)) && max_tmp=$t
        ((${o:-0} > max_out)) && max_out=$o
        sleep 0.2
    done
    wait "$pid" || { cat "$work/err" >&2; exit 1; }
    read -r secs kib < "$work/time"
    printf '%-8s %7.2f s  peak %6d MiB  temporary folder at most %s B  target folder at most %s MB\n' \
        "$name" "$secs" $((kib / 1024)) "$max_tmp" $((max_out / 1000000))
}

# copy_runs IMAGE WITH_XORRISO WITH_BEFORE: `isotool copy` of IMAGE, RUNS times, each beside
# `xorriso -indev/-outdev` and the BEFORE build's copy where asked (yes/no).
copy_runs() {
    for ((r = 1; r <= runs; r++)); do
        measure now "$isotool" copy "$1" "$out/copy.iso"
        rm -f "$out/copy.iso"
        if [ "$2" = yes ]; then
            measure xorriso xorriso -indev "$1" -outdev "$out/xorriso.iso" -map "$work/small.txt" /small
            rm -f "$out/xorriso.iso"
        fi
        if [ -n "${BEFORE:-}" ] && [ "$3" = yes ]; then
            measure before "$BEFORE" copy "$1" "$out/copy.iso"
            rm -f "$out/copy.iso"
        fi
    done
}

large() {
for i in 1 2 3; do head -c 1G /dev/urandom > "$work/src/part$i.bin"; done
sum=$(md5sum < "$work/src/part2.bin")
echo small > "$work/small.txt"
xorriso -as mkisofs -R -J -o "$work/three1g.iso" "$work/src" >/dev/null 2>&1
rm -rf "$work/src"

echo "three 1 GB files ($(($(stat -c %s "$work/three1g.iso") / 1000000)) MB image), one small file added:"
for ((r = 1; r <= runs; r++)); do
    measure ours "$bench" "$work/three1g.iso" "$out/ours.iso" "$work/small.txt"
    if ((r == 1)); then
        xorriso -osirrox on -indev "$out/ours.iso" -extract /part2.bin "$work/check.bin" >/dev/null 2>&1
        [ "$(md5sum < "$work/check.bin")" = "$sum" ] || { echo "the saved image's part2.bin differs" >&2; exit 1; }
        rm -f "$work/check.bin"
    fi
    rm -f "$out/ours.iso"
    measure xorriso xorriso -indev "$work/three1g.iso" -outdev "$out/xorriso.iso" -map "$work/small.txt" /small
    rm -f "$out/xorriso.iso"
    if [ -n "${BEFORE:-}" ]; then # an older build's save, as isotool copy (no file added)
        measure before "$BEFORE" copy "$work/three1g.iso" "$out/copy.iso"
        rm -f "$out/copy.iso"
    fi
done
rm -f "$work/three1g.iso"

}

# make_many IMAGE FOLDERS: `xorriso -as mkisofs -R -J` of FOLDERS folders of 1,000 one-byte files.
make_many() {
    python3 - "$work/many" "$2" <<'PY'
import os, sys
for d in range(int(sys.argv[2])):
    sub = os.path.join(sys.argv[1], f"dir{d:04d}" if int(sys.argv[2]) > 100 else f"dir{d:03d}")
    os.makedirs(sub)
    for f in range(1000):
        with open(os.path.join(sub, f"file{f:04d}.dat"), "wb") as fh:
            fh.write(b"x")
PY
    xorriso -as mkisofs -R -J -o "$1" "$work/many" >/dev/null 2>&1
    rm -rf "$work/many"
}

many() {
make_many "$work/many.iso" 100
echo "100,000 files in 100 folders, isotool copy:"
copy_runs "$work/many.iso" no yes
}

deep() {
echo small > "$work/small.txt"
for levels in ${DEEP_LEVELS:-400 600 1000 2000}; do
    # One level at a time below an open folder: the deepest paths come close to PATH_MAX.
    python3 - "$work/deep" "$levels" <<'PY'
import os, sys
os.makedirs(sys.argv[1])
fd = os.open(sys.argv[1], os.O_RDONLY)
for _ in range(int(sys.argv[2])):
    os.mkdir("d", dir_fd=fd)
    fd = os.open("d", os.O_RDONLY, dir_fd=fd)
leaf = os.open("leaf.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
os.write(leaf, b"leaf\n")
PY
    xorriso -as mkisofs -R -J -o "$work/deep.iso" "$work/deep" >/dev/null 2>&1
    rm -rf "$work/deep"
    echo "one chain of $levels folders, isotool copy and xorriso -indev/-outdev:"
    # Deeper, a save whose cost grew with the cube of the depth takes minutes.
    copy_runs "$work/deep.iso" yes "$( ((levels <= 600)) && echo yes || echo no)"
    rm -f "$work/deep.iso"
done
}

memory() {
echo small > "$work/small.txt"
for folders in ${MEMORY_FOLDERS:-200 1000}; do
    make_many "$work/memory.iso" "$folders"
    echo "$((folders * 1000)) files in $folders folders, isotool copy and xorriso -indev/-outdev:"
    copy_runs "$work/memory.iso" yes yes
    rm -f "$work/memory.iso"
done
}

for part in $only; do "$part"; done
