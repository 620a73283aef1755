#!/usr/bin/env bash
# Starts the real program on virtual X screens of the given sizes with a
# window manager (openbox), opens each of its windows as a user would (main
# window, properties, progress, About, manual, a message box) and checks with
# xwininfo and xprop that each frame lies wholly within the screen. Takes one
# screenshot per size.
#
#   scripts/window_fit_check.sh [BUILD_DIR] [OUT_DIR] [SIZE...]
#   default: build, /tmp/tv-window-fit, 1366x768 1280x800
#
# As root it runs the program in a network namespace of its own, so that its
# single-instance port does not meet a program or test running beside it.
# Needs: Xvfb, openbox, xdotool, xwininfo and xprop (x11-utils), wmctrl, imagemagick
# (import), xorriso, python3.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$here/build}")"
out="$(realpath -m "${2:-/tmp/tv-window-fit}")"
shift $(($# < 2 ? $# : 2))
sizes=("${@:-1366x768 1280x800}")
[[ $# -eq 0 ]] && sizes=(1366x768 1280x800)
program="$build/bin/tessel-vantor"

[[ -x "$program" ]] || { echo "no program at $program (build it first)" >&2; exit 1; }
for tool in Xvfb openbox xdotool xwininfo xprop wmctrl import xorriso python3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
mkdir -p "$out"
work="$(mktemp -d /tmp/tv-window-fit.XXXXXX)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# An image large enough that its open shows the progress window for a while.
python3 - "$work/many" <<'PY'
import os, sys
for d in range(400):
    folder = f"{sys.argv[1]}/folder{d:03d}"
    os.makedirs(folder, exist_ok=True)
    for f in range(500):
        open(f"{folder}/file{f:03d}.txt", "w").close()
PY
xorriso -as mkisofs -quiet -R -J -o "$work/large.iso" "$work/many" 2>/dev/null
printf 'not an image\n' > "$work/broken.iso"

run_program() {
    if [[ $(id -u) -eq 0 ]] && unshare -n true 2>/dev/null; then
        unshare -n sh -c 'ip link set lo up 2>/dev/null || true; exec "$@"' sh "$@"
    else
        "$@"
    fi
}

failures=0
wait_window() { # title pattern -> window id
    local id=""
    # A search can fail while windows come and go under it; it is tried again.
    for _ in $(seq 200); do
        id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" && [[ -n "$id" ]] && break
        sleep 0.1
    done
    echo "${id%%$'\n'*}"
}
check() { # window id, what [, seconds to let it settle]: the frame is the window with the manager's extents around it
    sleep "${3:-1}"
    local info X Y WIDTH HEIGHT left right top bottom x y w h
    info="$(xwininfo -id "$1")" || { echo "  GONE:     $2"; failures=$((failures + 1)); return; }
    X=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    Y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    WIDTH=$(awk '/Width:/ {print $2}' <<<"$info")
    HEIGHT=$(awk '/Height:/ {print $2}' <<<"$info")
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')
    x=$((X - ${left:-0})) y=$((Y - ${top:-0}))
    w=$((WIDTH + ${left:-0} + ${right:-0})) h=$((HEIGHT + ${top:-0} + ${bottom:-0}))
    if ((x >= 0 && y >= 0 && x + w <= screen_w && y + h <= screen_h)); then
        echo "  fits:     $2: frame ${w}x${h} at $x,$y (window ${WIDTH}x${HEIGHT})"
    else
        echo "  OUTSIDE:  $2: frame ${w}x${h} at $x,$y (window ${WIDTH}x${HEIGHT}) on ${screen_w}x${screen_h}"
        failures=$((failures + 1))
    fi
}

open_image() { # path: typed into the file dialog of Ctrl+O
    xdotool windowactivate --sync "$main" key ctrl+o
    wait_window '^Select ISO File' >/dev/null
    sleep 0.5
    xdotool type --delay 5 "$1"
    xdotool key Return
}

for size in "${sizes[@]}"; do
    screen_w=${size%x*}
    screen_h=${size#*x}
    echo "screen $size"
    exec {display_fd}>"$work/display"
    Xvfb -displayfd "$display_fd" -screen 0 "${size}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
    export DISPLAY=":$(head -n1 "$work/display")"
    openbox --sm-disable >"$work/wm.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
    (cd "$work" && QT_QPA_PLATFORM=xcb run_program "$program" >"$work/program.log" 2>&1) &
    pids+=($!)
    main="$(wait_window '^Tessel Vantor')"
    check "$main" "main window"

    xdotool windowactivate --sync "$main" key ctrl+n
    props="$(wait_window '^ISO Properties')"
    check "$props" "properties"
    wmctrl -c "ISO Properties"
    sleep 0.5

    xdotool windowactivate --sync "$main"
    xdotool mousemove --window "$main" 920 60 click 1
    about="$(wait_window '^About ')"
    check "$about" "About"
    xdotool windowactivate --sync "$about" key Return
    manual="$(wait_window 'Manual$')"
    check "$manual" "manual"
    timeout 20 import -window root "$out/windows-$size.png"
    echo "  screenshot $out/windows-$size.png"
    wmctrl -c "Tessel Vantor Manual"
    xdotool windowactivate --sync "$about" key Escape
    sleep 0.5

    open_image "$work/broken.iso"
    box="$(wait_window '^Error')"
    check "$box" "message box"
    xdotool windowactivate --sync "$box" key Return
    sleep 0.5

    open_image "$work/large.iso"
    progress="$(wait_window '^Opening ISO')"
    check "$progress" "progress" 0
    for _ in $(seq 600); do
        xdotool search --onlyvisible --name '^Opening ISO' >/dev/null 2>&1 || break
        sleep 0.1
    done

    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    pids=()
    sleep 1
done
echo "$failures window(s) outside the screen"
((failures == 0))
