#!/usr/bin/env bash
# Extracts the same images with isotool, xorriso, 7z and bsdtar, alternating runs, into tmpfs and
# into a folder on the disk, and prints medians, peak memory, the files each wrote and the system
# calls a file (strace -c -f, one run each).
#
#   bench/extract_bench.sh [BUILD_DIR] [RUNS]      default: build 5
#   BENCH_ONLY="small20k deep1000 deep2000" limits the images; BENCH_DISK=DIR the disk folder
#   (default: a folder below /var/tmp); BENCH_STRACE=0 skips the system call counts;
#   BENCH_BEFORE=PATH adds another isotool (an older build, say) as "before".
set -euo pipefail

build=${1:-build}
runs=${2:-5}
isotool=$(realpath "$build/bin/isotool")
only=${BENCH_ONLY:-"small20k deep1000 deep2000"}
work=$(mktemp -d /dev/shm/tv-extract-bench.XXXXXX) # images and sources
disk=$(mktemp -d "${BENCH_DISK:-/var/tmp}/tv-extract-bench.XXXXXX")
export LANG=C.UTF-8 LC_ALL=C.UTF-8

[ -x "$isotool" ] || { echo "isotool not found in $build/bin (build the project first)" >&2; exit 1; }
for t in xorriso 7z bsdtar /usr/bin/time python3; do
    command -v "$t" >/dev/null || { echo "missing $t (apt-get install xorriso p7zip-full libarchive-tools time)" >&2; exit 1; }
done
trap 'rm -rf "$work" "$disk"' EXIT
. "$(dirname "$0")/timing.sh"

# ---- inputs ---------------------------------------------------------------------------------
make_image() {  # name
    local src="$work/src-$1"
    case $1 in
        small20k) python3 - "$src" 20000 200 <<'PY'
import os, random, sys
root, n, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
r = random.Random(1)
for i in range(n):
    d = os.path.join(root, "dir%04d" % (i // per))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "file%06d.dat" % i), "wb") as f:
        f.write(r.randbytes(r.randint(1024, 4096)))
PY
        ;;
        deep*) python3 - "$src" "${1#deep}" <<'PY'
import os, sys
root, levels = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
fd = os.open(root, os.O_RDONLY)
for i in range(levels):  # a folder "d" and two files a level; by descriptor, past PATH_MAX
    for n in ("a", "b"):
        f = os.open(n, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
        os.write(f, b"level %d %s\n" % (i, n.encode()))
        os.close(f)
    os.mkdir("d", dir_fd=fd)
    nfd = os.open("d", os.O_RDONLY, dir_fd=fd)
    os.close(fd)
    fd = nfd
PY
        ;;
    esac
    xorriso -as mkisofs -quiet -R -J -o "$work/$1.iso" "$src" >/dev/null 2>&1
    rm -rf "$src"
}

# ---- measuring ------------------------------------------------------------------------------
command_of() {  # tool image out
    case $1 in
        isotool) echo "$isotool extract $2 $3" ;;
        before) echo "$BENCH_BEFORE extract $2 $3" ;;
        xorriso) echo "xorriso -osirrox on -indev stdio:$2 -extract / $3" ;;
        7z) echo "7z x -y -o$3 $2" ;;
        bsdtar) echo "bsdtar -x -f $2 -C $3" ;;
    esac
}

# run_timed LABEL OUT CMD...: appends "seconds peak_kib files" to $work/times-LABEL
run_timed() {
    local label=$1 out=$2; shift 2
    rm -rf "$out"; sync
    [ "$label" = bsdtar ] && mkdir -p "$out" # the others make it; xorriso refuses one already there
    /usr/bin/time -v -o "$work/time.log" "$@" >/dev/null 2>"$work/stderr.log" || true
    local files
    files=$( (find "$out" -type f 2>/dev/null || true) | wc -l)
    echo "$(elapsed_and_peak "$work/time.log") $files" >> "$work/times-$label"
    rm -rf "$out"
}

tools="isotool${BENCH_BEFORE:+ before} xorriso 7z bsdtar"
echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(uname -sr)"
echo "# $runs alternating runs per tool and place; medians (min-max); peak RSS the largest of the runs"
for image in $only; do
    make_image "$image"
    iso="$work/$image.iso"
    for place in tmpfs disk; do
        [ $place = tmpfs ] && base="$work/out" || base="$disk/out"
        rm -f "$work"/times-*
        for ((r = 1; r <= runs; r++)); do
            for tool in $tools; do
                # shellcheck disable=SC2046
                run_timed "$tool" "$base-$tool" $(command_of "$tool" "$iso" "$base-$tool")
            done
        done
        for tool in $tools; do
            printf '%-9s %-5s %-8s median %7.3f s (%s-%s)  peak %7.1f MiB  files %s\n' "$image" "$place" "$tool" \
                "$(col 1 "$tool" | median)" "$(col 1 "$tool" | sort -n | head -1)" "$(col 1 "$tool" | sort -n | tail -1)" \
                "$(col 2 "$tool" | sort -n | tail -1 | awk '{print $1/1024}')" "$(col 3 "$tool" | sort -u | tr '\n' ' ')"
        done
    done
    if [ "${BENCH_STRACE:-1}" = 1 ] && command -v strace >/dev/null; then
        for tool in $tools; do
            out="$work/out-strace"; rm -rf "$out"
            [ "$tool" = bsdtar ] && mkdir -p "$out"
            # shellcheck disable=SC2046
            strace -c -f -o "$work/strace.txt" $(command_of "$tool" "$iso" "$out") >/dev/null 2>&1 || true
            files=$(find "$out" -type f | wc -l)
            awk -v image="$image" -v tool="$tool" -v files="$files" '$NF == "total" {c = $4}
                END {printf "%-9s strace %-8s %d calls, %.1f a file\n", image, tool, c, (files > 0) ? c / files : 0}' \
                "$work/strace.txt"
            rm -rf "$out"
        done
    fi
    rm -f "$iso"
done
