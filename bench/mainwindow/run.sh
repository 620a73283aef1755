#!/usr/bin/env bash
# Times the Open command on an image of 200,000 entries (200 folders of 999
# files): the count, the open worker's reading and the building of the tree,
# until the tree is complete and browsable.
#
#   bench/mainwindow/run.sh [BUILD_DIR] [RUNS]      default: build 3
set -euo pipefail

build=${1:-build}
runs=${2:-3}
bench=$(realpath "$build/bin/batch_open_bench")
work=/dev/shm/tv-bench-open
export LANG=C.UTF-8 LC_ALL=C.UTF-8

[ -x "$bench" ] || { echo "batch_open_bench not found in $build/bin (build target batch_open_bench)" >&2; exit 1; }
command -v xorriso >/dev/null || { echo "missing xorriso" >&2; exit 1; }
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

python3 - "$work/src" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(200):
    sub = os.path.join(root, f"D{d:04d}")
    os.makedirs(sub, exist_ok=True)
    for f in range(999):
        open(os.path.join(sub, f"F{f:04d}.TXT"), "wb").close()
PY
xorriso -as mkisofs -R -J -o "$work/open200k.iso" "$work/src" >/dev/null 2>&1
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" "$work/open200k.iso" "$runs" 2>/dev/null | grep -E '^(one|run|median)'
