#!/usr/bin/env bash
# Times two long commands of the real program as its user sees them, in a
# virtual X screen, beside xorriso doing the same work:
#
#   open:  an image of 200,000 entries, from Return in the file dialog until
#          the progress window has gone and the tree is shown; beside it the
#          program's resident peak (VmHWM) with that image open;
#          xorriso: load the same image and list every entry (-find /).
#   save:  a new image holding one 4 GiB file (two extents), from Return in
#          the save dialog until the "Success" box is up (written and read back);
#          xorriso: -as mkisofs -iso-level 3 -R -J of the same file.
#
#   bench/ui/ui_bench.sh [BUILD_DIR] [RUNS]         default: build 1
#   UI_BENCH_WORK=DIR puts inputs and images there (default /tmp/tv-ui-bench;
#   it needs about 13 GB free). UI_BENCH_ONLY="open" or "save" runs one of them.
#
# Needs Xvfb, xdotool, xorriso, python3. Figures go to standard output.
set -euo pipefail

here="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath "${1:-$here/build}")"
runs="${2:-1}"
program="$build/bin/tessel-vantor"
work="${UI_BENCH_WORK:-/tmp/tv-ui-bench}"
only="${UI_BENCH_ONLY:-open save}"
display=":98"
export LANG=C.UTF-8 LC_ALL=C.UTF-8

[[ -x "$program" ]] || { echo "no program at $program (build it first)" >&2; exit 1; }
for tool in Xvfb xdotool xorriso python3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
mkdir -p "$work"

xvfb_pid=""
app_pid=""
stop_program() {
    if [[ -n "$app_pid" ]]; then
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
        app_pid=""
    fi
}
cleanup() {
    stop_program
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -f "$work"/out-*.iso "$work"/xorriso-*.iso
}
trap cleanup EXIT

now() { date +%s.%N; }
elapsed() { python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.2f}')" "$1" "$2"; }
median() { python3 -c "import sys, statistics; print(f'{statistics.median(map(float, sys.argv[1:])):.2f}')" "$@"; }

# Polls every 20 ms until a visible window with this title exists / is gone.
wait_shown() { until xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; do sleep 0.02; done; }
wait_gone() { while xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; do sleep 0.02; done; }

start_program() {
    stop_program
    (cd "$work" && QT_QPA_PLATFORM=xcb exec "$program" >"$work/program.log" 2>&1) &
    app_pid=$!
    main_win="$(xdotool search --sync --onlyvisible --name '^Tessel Vantor')"
    main_win="${main_win%%$'\n'*}"
    sleep 1
}
focus_main() { xdotool windowfocus --sync "$main_win"; sleep 0.2; }
# Types a path into the file dialog that is up; leaves the Return to the caller.
type_path() { wait_shown "$1"; sleep 0.5; xdotool type --delay 2 "$2"; sleep 0.2; }

# ---- inputs ----
many_iso="$work/entries200k.iso"
if [[ " $only " == *" open "* && ! -f "$many_iso" ]]; then
    echo "making a tree of 200,000 entries and its image ..."
    python3 - "$work/entries200k" <<'EOF'
import os, sys
base = sys.argv[1]
for d in range(400):
    folder = f"{base}/folder{d:03d}"
    os.makedirs(folder, exist_ok=True)
    for f in range(499):
        with open(f"{folder}/file{f:03d}.txt", "w") as fh:
            fh.write("x")
EOF
    xorriso -as mkisofs -quiet -R -J -V ENTRIES200K -o "$many_iso" "$work/entries200k" 2>/dev/null
    rm -rf "$work/entries200k"
fi
big="$work/big/four-gib.bin"
if [[ " $only " == *" save "* && ! -f "$big" ]]; then
    mkdir -p "$work/big"
    # 4 GiB, past the 4 GiB - 2048 of one extent; real bytes at a few places.
    truncate -s 4294967296 "$big"
    for at in 0 1048576 2147483648 4294965248 4294966272; do
        head -c 1024 /dev/urandom | dd of="$big" bs=1 seek="$at" conv=notrunc status=none
    done
fi

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# ---- open ----
if [[ " $only " == *" open "* ]]; then
    ours=() theirs=() peaks=()
    for ((i = 0; i < runs; i++)); do
        sync
        start_program
        focus_main
        xdotool key ctrl+o
        type_path '^Select ISO File' "$many_iso"
        t0="$(now)"
        xdotool key Return
        wait_shown '^Opening ISO'
        wait_gone '^Opening ISO'
        t1="$(now)"
        ours+=("$(elapsed "$t0" "$t1")")
        # A window that closed on a failure or a cancel would time nothing.
        grep -q "Open operation completed successfully" "$work/program.log" ||
            { echo "the open did not complete; see $work/program.log" >&2; exit 1; }
        # The program's resident peak with the image open (MB).
        peaks+=("$(awk '/^VmHWM/ {printf "%.0f", $2 / 1024}' "/proc/$app_pid/status")")
        stop_program

        t0="$(now)"
        xorriso -indev "stdio:$many_iso" -find / >/dev/null 2>&1
        t1="$(now)"
        theirs+=("$(elapsed "$t0" "$t1")")
    done
    echo "open of 200,000 entries: editor ${ours[*]} s (median $(median "${ours[@]}")), xorriso -find ${theirs[*]} s (median $(median "${theirs[@]}"))"
    echo "resident peak of the editor with it open (VmHWM): ${peaks[*]} MB (median $(median "${peaks[@]}"))"
fi

# ---- save ----
if [[ " $only " == *" save "* ]]; then
    ours=() theirs=() sizes=()
    for ((i = 0; i < runs; i++)); do
        out="$work/out-$i.iso"
        rm -f "$out"
        start_program
        # New image with the default identifiers and every extension: Apply.
        focus_main
        xdotool key ctrl+n
        props="$(xdotool search --sync --onlyvisible --name '^ISO Properties')"
        sleep 0.5
        xdotool windowfocus --sync "${props%%$'\n'*}"
        xdotool key Return
        sleep 0.5
        # Add Files (toolbar button), the 4 GiB file.
        focus_main
        xdotool mousemove 490 35 click 1
        type_path '^Select Files' "$big"
        xdotool key Return
        wait_gone '^Select Files'
        sleep 0.5
        focus_main
        xdotool key ctrl+s
        type_path '^Save ISO Image' "$out"
        sync
        t0="$(now)"
        xdotool key Return
        wait_shown '^Success'
        t1="$(now)"
        ours+=("$(elapsed "$t0" "$t1")")
        sizes+=("$(stat -c %s "$out")")
        (( sizes[-1] > 4294967296 )) || { echo "the saved image is too small: ${sizes[-1]} bytes" >&2; exit 1; }
        stop_program
        rm -f "$out"

        sync
        t0="$(now)"
        xorriso -as mkisofs -quiet -iso-level 3 -R -J -o "$work/xorriso-$i.iso" "$work/big" 2>/dev/null
        t1="$(now)"
        theirs+=("$(elapsed "$t0" "$t1")")
        rm -f "$work/xorriso-$i.iso"
    done
    echo "save of a 4 GiB image (${sizes[0]} bytes written): editor ${ours[*]} s (median $(median "${ours[@]}")), xorriso -as mkisofs ${theirs[*]} s (median $(median "${theirs[@]}"))"
fi
