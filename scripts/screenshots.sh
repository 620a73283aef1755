#!/usr/bin/env bash
# Screenshots of the real program for the README, taken in a virtual X screen.
#
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]
#
# Starts Xvfb on :99 (1280x800x24), makes a sample image with genisoimage
# (Rock Ridge, Joliet, UDF) and a large one with xorriso, runs
# BUILD_DIR/bin/tessel-vantor and drives it with xdotool as a user would:
# Ctrl+O and the file dialog, clicks in the tree, Alt+Return, the About
# button. Writes main-window.png, properties-window.png, progress-window.png
# and about-dialog.png (and the last two over the main window) into OUT_DIR
# (default: docs/screenshots).
# Needs: Xvfb, xdotool, imagemagick (import), genisoimage, xorriso, python3.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
# Absolute: the program runs from a working folder of its own.
build="$(realpath -m "${1:-$here/build}")"
out="$(realpath -m "${2:-$here/docs/screenshots}")"
program="$build/bin/tessel-vantor"
display=":99"

[[ -x "$program" ]] || { echo "no program at $program (build it first)" >&2; exit 1; }
for tool in Xvfb xdotool import convert genisoimage xorriso python3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
mkdir -p "$out"
work="$(mktemp -d /tmp/tv-screens.XXXXXX)"

xvfb_pid=""
app_pid=""
cleanup() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# ---- sample images ----
src="$work/sample"
mkdir -p "$src/Documents/Reports" "$src/Pictures/2026 Holiday" "$src/Music" "$src/Software"
for i in 1 2 3 4; do printf 'Quarterly report %s\n' "$i" > "$src/Documents/Reports/report-q$i.txt"; done
printf 'Notes\n' > "$src/Documents/notes.md"
printf 'Budget\n' > "$src/Documents/budget.csv"
head -c 350000 /dev/urandom > "$src/Pictures/2026 Holiday/beach.jpg"
head -c 280000 /dev/urandom > "$src/Pictures/2026 Holiday/mountains.jpg"
head -c 120000 /dev/urandom > "$src/Pictures/family.png"
head -c 520000 /dev/urandom > "$src/Music/song.mp3"
head -c 64000 /dev/urandom > "$src/Software/setup.bin"
printf 'Read me first\n' > "$src/README.txt"
genisoimage -quiet -input-charset utf-8 -R -J -udf -V "SAMPLE DISC" -publisher "TESSEL VANTOR" \
    -o "$work/sample.iso" "$src"

# Large enough (200,000 entries) that the batch open stays on screen for a few seconds.
python3 - "$work/many" <<'EOF'
import os, sys
base = sys.argv[1]
for d in range(400):
    folder = f"{base}/folder{d:03d}"
    os.makedirs(folder, exist_ok=True)
    for f in range(499):
        open(f"{folder}/file{f:03d}.txt", "w").close()
EOF
xorriso -as mkisofs -quiet -R -J -V "LARGE DISC" -o "$work/large.iso" "$work/many" 2>/dev/null

# ---- the screen and the program ----
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

cd "$work"
QT_QPA_PLATFORM=xcb "$program" >"$work/program.log" 2>&1 &
app_pid=$!
main_win="$(xdotool search --sync --name '^Tessel Vantor')"
main_win="${main_win%%$'\n'*}"
sleep 1

# Without a window manager, focus goes where we put it.
focus_main() { xdotool windowfocus --sync "$main_win"; sleep 0.2; }
wait_window() { # title pattern -> window id
    local id
    id="$(xdotool search --sync --onlyvisible --name "$1")"
    echo "${id%%$'\n'*}"
}
# Every shot is cut from one grab of the whole screen, so a window that
# closes meanwhile cannot hold the grab up.
shot() { # window id, file name [, second file name: the main window's area with it on top]
    local X Y WIDTH HEIGHT WINDOW SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    timeout 20 import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$2"
    echo "wrote $out/$2"
    if [[ $# -gt 2 ]]; then
        convert "$work/screen.png" -crop 1024x768+0+0 +repage "$out/$3"
        echo "wrote $out/$3"
    fi
}
open_image() {
    focus_main
    xdotool key ctrl+o
    wait_window '^Select ISO File' >/dev/null
    sleep 0.5
    xdotool type --delay 5 "$1"
    xdotool key Return
}

# Main window: the sample image, a folder open in the tree and shown in the list.
open_image "$work/sample.iso"
sleep 1.5
focus_main
# Rows of the tree (18 px apart below ROOT at y=85): expand Documents, pick Pictures.
xdotool mousemove 35 103 click 1
sleep 0.3
xdotool mousemove 100 185 click 1
sleep 0.3
xdotool mousemove 35 185 click 1
sleep 0.8
xdotool mousemove 1100 700
shot "$main_win" main-window.png

# Properties window: Alt+Return.
focus_main
xdotool key alt+Return
props="$(wait_window '^ISO Properties')"
sleep 0.8
shot "$props" properties-window.png
xdotool key Escape
sleep 0.5

# About dialog: the toolbar's About button.
focus_main
xdotool mousemove 920 35 click 1
about="$(wait_window '^About ')"
sleep 0.8
shot "$about" about-dialog.png about-over-main-window.png
xdotool key Escape
sleep 0.5

# Progress window: the batch open of the large image, caught while it runs.
open_image "$work/large.iso"
progress="$(wait_window '^Opening ISO')"
sleep 0.5
shot "$progress" progress-window.png progress-over-main-window.png
# Let the open finish before the program is ended.
for _ in $(seq 600); do
    xdotool search --onlyvisible --name '^Opening ISO' >/dev/null 2>&1 || break
    sleep 0.1
done
echo "screenshots in $out"
