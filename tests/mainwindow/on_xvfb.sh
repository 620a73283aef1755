#!/usr/bin/env bash
# Runs a command on a fresh virtual X screen of the given size with a window
# manager (openbox), so that windows get real frames and placement.
#   on_xvfb.sh WIDTHxHEIGHT COMMAND...
# Exits 77 (a skipped test) when Xvfb or openbox is missing.
set -euo pipefail
size=$1
shift
for tool in Xvfb openbox wmctrl; do
    command -v "$tool" >/dev/null || { echo "missing $tool: skipped"; exit 77; }
done
work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
cleanup() {
    [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# Xvfb picks a free display itself and writes its number to the descriptor.
exec {display_fd}>"$work/display"
Xvfb -displayfd "$display_fd" -screen 0 "${size}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
done
[[ -s "$work/display" ]] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/wm.log" 2>&1 &
wm_pid=$!
# The window manager is up once it has claimed the screen.
for _ in $(seq 100); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.1
done
QT_QPA_PLATFORM=xcb "$@"
