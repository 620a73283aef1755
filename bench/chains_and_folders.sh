#!/usr/bin/env bash
# Lists, extracts and re-saves images of one file in many multi-extent fragments and of one large
# folder with isotool, xorriso, 7z and bsdtar, alternating runs, and prints medians, our-over-their
# ratios and peak memory side by side.
#
# Images go to /dev/shm (tmpfs) so that disk noise stays out of the figures.
#
#   bench/chains_and_folders.sh [BUILD_DIR] [RUNS]      default: build 5
#   BENCH_ONLY="chain1000 chain2000 flat32k rrnone32k ce16k" limits the inputs.
#   BEFORE=/path/to/older/isotool also runs that build (its runs are cut off after 120 s).
set -euo pipefail

build=${1:-build}
runs=${2:-5}
isotool=$(realpath "$build/bin/isotool")
before=${BEFORE:-}
work=$(mktemp -d /dev/shm/tv-chains.XXXXXX) # private, so two runs never share inputs
only=${BENCH_ONLY:-"chain1000 chain2000 flat32k rrnone32k ce16k"}
tools=$(cd "$(dirname "$0")/../tests/tools" && pwd)
export LANG=C.UTF-8 LC_ALL=C.UTF-8

[ -x "$isotool" ] || { echo "isotool not found in $build/bin (build the project first)" >&2; exit 1; }
for t in genisoimage xorriso 7z bsdtar /usr/bin/time python3; do
    command -v "$t" >/dev/null || { echo "missing $t (apt-get install genisoimage xorriso p7zip-full libarchive-tools time)" >&2; exit 1; }
done
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/timing.sh"

# ---- inputs ---------------------------------------------------------------------------------
files() {  # folder count bytes: files F00000... of `bytes` bytes each
    python3 - "$@" <<'PY'
import os, sys
root, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(root, exist_ok=True)
for i in range(count):
    with open(os.path.join(root, "F%05d" % i), "wb") as f:
        f.write(bytes([i % 251]) * size)
PY
}

# Every file record of the root folder of a Rock Ridge image keeps its system use area, but its
# first SUSP entry gets a length of 3 (shorter than any entry): no record carries Rock Ridge.
spoil_rock_ridge_entries() {
    python3 - "$1" <<'PY'
import sys
S = 2048
img = bytearray(open(sys.argv[1], 'rb').read())
root = 16 * S + 156
ext = int.from_bytes(img[root + 2:root + 6], 'little'); ln = int.from_bytes(img[root + 10:root + 14], 'little')
off = 0
while off < ln:
    at = ext * S + off; size = img[at]
    if size == 0:
        off = (off // S + 1) * S; continue
    lfi = img[at + 32]; su = 33 + lfi + (1 if lfi % 2 == 0 else 0)
    if not img[at + 25] & 2 and su + 4 <= size:
        img[at + su + 2] = 3
    off += size
open(sys.argv[1], 'wb').write(img)
PY
}

# Every file record of the root folder takes its PX and TF entries from one continuation area
# appended to the image, of 64 KB of padding entries before them.
share_one_continuation_area() {
    python3 - "$1" <<'PY'
import sys
S = 2048
img = bytearray(open(sys.argv[1], 'rb').read())
both = lambda v: v.to_bytes(4, 'little') + v.to_bytes(4, 'big')
area_block = len(img) // S
root = 16 * S + 156
ext = int.from_bytes(img[root + 2:root + 6], 'little'); ln = int.from_bytes(img[root + 10:root + 14], 'little')
area = None; off = 0
while off < ln:
    at = ext * S + off; size = img[at]
    if size == 0:
        off = (off // S + 1) * S; continue
    rec = img[at:at + size]; px = rec.find(b'PX$\x01'); tf = rec.find(b'TF\x1a\x01')
    if not img[at + 25] & 2 and px > 0 and tf == px + 36:
        if area is None:
            area = b''.join([b'PD\xff\x01' + b'\0' * 251] * 256) + bytes(rec[px:tf + 26]) + b'ST\x04\x01'
        ce = b'CE\x1c\x01' + both(area_block) + both(0) + both(len(area))
        img[at + px:at + px + 36] = ce + b'ST\x04\x01' + b'\0' * 4
    off += size
img += area + b'\0' * (-len(area) % S)
img[16 * S + 80:16 * S + 88] = both(len(img) // S)
open(sys.argv[1], 'wb').write(img)
PY
}

prepare() {
    local iso="$work/$1.iso" src="$work/src-$1"
    [ -f "$iso" ] && return
    case $1 in
        chain1000) files "$src" 1000 2048; genisoimage -quiet -o "$iso" "$src"; python3 "$tools/chain_fragments.py" "$iso" ;;
        chain2000) files "$src" 2000 2048; genisoimage -quiet -o "$iso" "$src"; python3 "$tools/chain_fragments.py" "$iso" ;;
        flat32k)   files "$src" 32768 0; genisoimage -quiet -o "$iso" "$src" ;;
        rrnone32k) files "$src" 32768 0; genisoimage -quiet -R -o "$iso" "$src"; spoil_rock_ridge_entries "$iso" ;;
        ce16k)     files "$src" 16384 0; genisoimage -quiet -R -o "$iso" "$src"; share_one_continuation_area "$iso" ;;
    esac
    rm -rf "$src"
}

# ---- measuring ------------------------------------------------------------------------------
# run_timed LABEL CMD...: appends "seconds peak_kib" to $work/times-LABEL ("120 0" when cut off)
run_timed() {
    local label=$1; shift
    local log="$work/time.log"
    : >> "$work/times-$label"
    if ! /usr/bin/time -v -o "$log" timeout 120 "$@" >/dev/null 2>"$work/stderr.log"; then
        if grep -q 'Command exited with non-zero status 124' "$log"; then echo "120 0" >> "$work/times-$label"; return; fi
        echo "failed (not counted): $label: $*" >&2; tail -2 "$work/stderr.log" >&2; return 0
    fi
    elapsed_and_peak "$log" >> "$work/times-$label"
}

report() {  # input ours theirs...
    local input=$1 ours=$2; shift 2
    local om; om=$(col 1 "$ours" | median)
    printf '%-10s %-16s median %8.3f s  peak %7d KiB\n' "$input" "$ours" "$om" "$(col 2 "$ours" | sort -n | tail -1)"
    for theirs in "$@"; do
        [ -f "$work/times-$theirs" ] || continue # not run
        [ -s "$work/times-$theirs" ] || { printf '%-10s %-16s failed in every run\n' "$input" "$theirs"; continue; }
        local tm; tm=$(col 1 "$theirs" | median)
        printf '%-10s %-16s median %8.3f s  peak %7d KiB  ours/theirs %.2f\n' "$input" "$theirs" "$tm" \
            "$(col 2 "$theirs" | sort -n | tail -1)" "$(awk -v a="$om" -v b="$tm" 'BEGIN{print (b>0)?a/b:0}')"
    done
}

fresh() { rm -rf "$work/out"; mkdir -p "$work/out"; }

printf 'small\n' > "$work/small"
for input in $only; do
    prepare "$input"
    iso="$work/$input.iso"
    rm -f "$work"/times-*
    for ((r = 0; r < runs; r++)); do
        run_timed ours-list "$isotool" list "$iso"
        run_timed xorriso-list xorriso -indev "stdio:$iso" -find / -exec lsdl --
        run_timed 7z-list 7z l "$iso"
        run_timed bsdtar-list bsdtar tf "$iso"
        [ -n "$before" ] && run_timed before-list "$before" list "$iso"
        fresh; run_timed ours-extract "$isotool" extract "$iso" "$work/out/x"
        fresh; run_timed xorriso-extract xorriso -osirrox on -indev "stdio:$iso" -extract / "$work/out/x"
        fresh; run_timed 7z-extract 7z x -y -o"$work/out/x" "$iso"
        fresh; mkdir "$work/out/x"; run_timed bsdtar-extract bsdtar xf "$iso" -C "$work/out/x"
        [ -n "$before" ] && { fresh; run_timed before-extract "$before" extract "$iso" "$work/out/x"; }
        fresh; run_timed ours-copy "$isotool" copy "$iso" "$work/out/copy.iso"
        fresh; run_timed xorriso-resave xorriso -indev "stdio:$iso" -outdev "stdio:$work/out/copy.iso" -map "$work/small" /small
        [ -n "$before" ] && { fresh; run_timed before-copy "$before" copy "$iso" "$work/out/copy.iso"; }
    done
    report "$input" ours-list xorriso-list 7z-list bsdtar-list before-list
    report "$input" ours-extract xorriso-extract 7z-extract bsdtar-extract before-extract
    report "$input" ours-copy xorriso-resave before-copy
    rm -f "$iso"
done
