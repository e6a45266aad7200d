#!/bin/bash
# The window carries the program's icon (the one the desktop menu shows), at
# the size the art builder drew it. Run under a virtual X server (xvfb-run);
# xprop reads the icon, xdotool presses the key that ends --show.
#
#   window_icon.sh KORVALIX READY_DRIVE
set -euo pipefail
binary=$1
ready=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/korvalix-icon.XXXXXX")
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

SDL_AUDIODRIVER=dummy "$binary" --drive "$ready" --show "$ready/KORVALIX/alku.gif" 2>"$work/stderr.txt" &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name '^Korvalix$' | head -n 1)
[[ -n $window ]] || { echo "no window" >&2; cat "$work/stderr.txt" >&2; exit 1; }
xprop -id "$window" _NET_WM_ICON >"$work/icon.txt"
grep -q 'Icon (64 x 64)' "$work/icon.txt" || { echo "no 64x64 icon on the window:" >&2; head -3 "$work/icon.txt" >&2; exit 1; }

xdotool windowfocus --sync "$window" key space || xdotool key space
for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
status=0
wait "$pid" || status=$?
pid=
[[ $status -eq 0 ]] || { echo "exit status $status after the key" >&2; exit 1; }
echo "the window shows the 64x64 icon"
