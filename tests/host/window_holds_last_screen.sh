#!/bin/bash
# The window after a fatal message: the program has ended its run with status
# 1, and the window still shows the message until a key. Run under a virtual
# X server (xvfb-run); xdotool presses the key.
#
#   window_holds_last_screen.sh KORVALIX READY_DRIVE
set -euo pipefail
binary=$1
ready=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/korvalix-hold.XXXXXX")
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$ready" "$work/drive"
printf 'GIF89a' >"$work/drive/KORVALIX/alku.gif"  # the title is refused at once
printf 'idle*100\n' >"$work/keys.txt"

SDL_AUDIODRIVER=dummy "$binary" --drive "$work/drive" --seed 1 --script "$work/keys.txt" \
    --screenshot "$work/shot.png" 2>"$work/stderr.txt" &
pid=$!

# The message is on stderr once the run is over; the window must then stay.
for _ in $(seq 200); do
    grep -q 'Not a GIF87a file' "$work/stderr.txt" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
grep -q 'korvalix: Not a GIF87a file.' "$work/stderr.txt" || { echo "no message on stderr" >&2; cat "$work/stderr.txt" >&2; exit 1; }
sleep 1
kill -0 "$pid" 2>/dev/null || { echo "the window closed without a key" >&2; exit 1; }
window=$(xdotool search --sync --name '^Korvalix$' | head -n 1)
[[ -n $window ]] || { echo "no window" >&2; exit 1; }

xdotool windowfocus --sync "$window" key space || xdotool key space
status=0
for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
if kill -0 "$pid" 2>/dev/null; then
    echo "a key did not end the wait" >&2
    exit 1
fi
wait "$pid" || status=$?
[[ $status -eq 1 ]] || { echo "exit status $status, not 1" >&2; exit 1; }
[[ -s $work/shot.png ]] || { echo "no screenshot of the last screen" >&2; exit 1; }
echo "held the last screen until a key; status 1"
