#!/usr/bin/env bash
# Builds and lists the same trees with isotool, genisoimage, xorriso and isoinfo, alternating runs,
# and prints medians, our-over-their ratios and peak memory side by side.
#
# Images and input trees go to /dev/shm (tmpfs) so that disk noise stays out of the figures.
#
#   bench/run.sh [BUILD_DIR] [RUNS]        default: build 3
#   BENCH_ONLY="tree20k many200k flat100k big5g" limits the inputs.
set -euo pipefail

build=${1:-build}
runs=${2:-3}
isotool=$(realpath "$build/bin/isotool")
work=$(mktemp -d /dev/shm/tv-bench.XXXXXX)  # private, so two runs never share inputs
only=${BENCH_ONLY:-"tree20k many200k flat100k big5g"}
export LANG=C.UTF-8 LC_ALL=C.UTF-8

[ -x "$isotool" ] || { echo "isotool not found in $build/bin (build the project first)" >&2; exit 1; }
for t in genisoimage xorriso isoinfo /usr/bin/time python3; do
    command -v "$t" >/dev/null || { echo "missing $t (apt-get install genisoimage xorriso time)" >&2; exit 1; }
done
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/timing.sh"

# ---- inputs ---------------------------------------------------------------------------------
make_tree() {  # name folders files_per_folder bytes
    local dir="$work/src-$1"
    [ -d "$dir" ] && return
    python3 - "$dir" "$2" "$3" "$4" <<'PY'
import os, sys
root, folders, per, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
data = b"x" * size
for d in range(folders):
    sub = os.path.join(root, f"dir{d:05d}")
    os.makedirs(sub, exist_ok=True)
    for f in range(per):
        with open(os.path.join(sub, f"file{f:06d}.dat"), "wb") as fh:
            fh.write(data)
PY
}

prepare() {
    case $1 in
        tree20k)  make_tree tree20k 200 100 100
                  [ -f "$work/src-tree20k/big.bin" ] || head -c 1G /dev/urandom > "$work/src-tree20k/big.bin" ;;
        many200k) make_tree many200k 2000 100 1 ;;
        flat100k) make_tree flat100k 1 100000 1 ;;
        flat25k)  make_tree flat25k 1 25000 1 ;;
        flat50k)  make_tree flat50k 1 50000 1 ;;
        big5g)    mkdir -p "$work/src-big5g"
                  if [ ! -f "$work/src-big5g/huge.bin" ]; then
                      truncate -s 5G "$work/src-big5g/huge.bin"
                      printf 'mark' | dd of="$work/src-big5g/huge.bin" bs=1 seek=4294967296 conv=notrunc status=none
                  fi ;;
    esac
}

# ---- measuring ------------------------------------------------------------------------------
# run_timed LABEL CMD...: appends "seconds peak_kib" to $work/times-LABEL
run_timed() {
    local label=$1; shift
    local log="$work/time.log"
    /usr/bin/time -v -o "$log" "$@" >/dev/null 2>"$work/stderr.log" || {
        echo "FAILED: $label: $*" >&2; cat "$work/stderr.log" >&2; return 1; }
    elapsed_and_peak "$log" >> "$work/times-$label"
}

report() {  # input ours theirs...
    local input=$1 ours=$2; shift 2
    local om; om=$(col 1 "$ours" | median)
    printf '%-10s %-16s median %8.3f s  peak %7d MiB\n' "$input" "$ours" "$om" "$(( $(col 2 "$ours" | sort -n | tail -1) / 1024 ))"
    for theirs in "$@"; do
        local tm; tm=$(col 1 "$theirs" | median)
        printf '%-10s %-16s median %8.3f s  peak %7d MiB  ours/theirs %.2f\n' "$input" "$theirs" "$tm" \
            "$(( $(col 2 "$theirs" | sort -n | tail -1) / 1024 ))" "$(awk -v a="$om" -v b="$tm" 'BEGIN{print (b>0)?a/b:0}')"
    done
}

bench_input() {
    local input=$1 src="$work/src-$1"
    prepare "$input"
    rm -f "$work"/times-*
    local level_opt=() gen_ok=1
    # genisoimage cannot store a file over 4 GiB; xorriso needs -iso-level 3 for it.
    [ "$input" = big5g ] && { level_opt=(-iso-level 3); gen_ok=0; }
    # genisoimage's unique-name search is quadratic in one folder: minutes for 100,000 names.
    # xorriso's listing is quadratic in one folder too: more than 8 minutes for 100,000 names.
    local xor_list_ok=1
    [ "$input" = flat100k ] && { gen_ok=0; xor_list_ok=0; }
    for ((r = 1; r <= runs; r++)); do
        run_timed build-isotool "$isotool" build --joliet --rock-ridge "$src" "$work/ours.iso"
        [ $gen_ok = 1 ] && run_timed build-genisoimage genisoimage -quiet -input-charset utf-8 -R -J -joliet-long -o "$work/gen.iso" "$src"
        run_timed build-xorriso xorriso -as mkisofs -quiet "${level_opt[@]}" -R -J -joliet-long -o "$work/xor.iso" "$src"
        run_timed list-isotool "$isotool" list "$work/ours.iso"
        run_timed list-isoinfo isoinfo -R -l -i "$work/ours.iso"
        [ $xor_list_ok = 1 ] && run_timed list-xorriso xorriso -indev "stdio:$work/ours.iso" -find / -exec lsdl --
        rm -f "$work/gen.iso" "$work/xor.iso"
    done
    if [ $gen_ok = 1 ]; then report "$input" build-isotool build-genisoimage build-xorriso
    else report "$input" build-isotool build-xorriso; fi
    if [ $xor_list_ok = 1 ]; then report "$input" list-isotool list-isoinfo list-xorriso
    else report "$input" list-isotool list-isoinfo; fi
    rm -f "$work/ours.iso"
}

echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo), $(uname -sr)"
echo "# images and inputs on /dev/shm; $runs alternating runs per tool; medians"
for input in $only; do
    bench_input "$input"
    rm -rf "$work/src-$input"
done

# Linear growth: one folder of 25k, 50k and 100k entries.
if [[ " $only " == *" flat100k "* ]]; then
    for n in flat25k flat50k flat100k; do
        prepare "$n"
        rm -f "$work"/times-*
        for ((r = 1; r <= runs; r++)); do run_timed build-isotool "$isotool" build --joliet --rock-ridge "$work/src-$n" "$work/ours.iso"; done
        printf 'growth     %-9s build median %8.3f s\n' "$n" "$(col 1 build-isotool | median)"
        rm -rf "$work/src-$n" "$work/ours.iso"
    done
fi
