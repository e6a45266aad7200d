#!/bin/sh
# The Windows program's window under Wine on a virtual X server: it opens,
# plays a key script to its end and exits 0, and its last screen is the
# screen the headless run of the same script ends on.
#   window_under_wine.sh WINE_RUN KORVALIX_EXE READY_DRIVE SCRIPT
set -eu
wine_run=$1 program=$2 ready=$3 script=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$ready" "$work/window"
cp -r "$ready" "$work/headless"
# A Wine prefix of its own: Wine's desktop belongs to the first program of a
# prefix and keeps that program's X display, so the window's virtual display
# must be the prefix's. Its server is ended afterwards, as the display is.
export WINEPREFIX="$work/wine"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" \
  "$wine_run" "$program" --windowed --drive "$work/window" --seed 1 --script "$script" \
  --dump-screen "$work/window.bin" --screenshot "$work/window.png" 2>"$work/window.err" || {
    status=$?
    cat "$work/window.err" >&2
    echo "window_under_wine: the window ended with status $status" >&2
    exit 1
  }
"$wine_run" "$program" --headless --drive "$work/headless" --seed 1 --script "$script" \
  --dump-screen "$work/headless.bin" 2>"$work/headless.err"
[ -s "$work/window.png" ] || { echo "window_under_wine: no screenshot" >&2; exit 1; }
if ! cmp -s "$work/window.bin" "$work/headless.bin"; then
  echo "window_under_wine: the window's last screen differs from the headless run's" >&2
  exit 1
fi
echo "window_under_wine: the window played the script and ended on the headless run's screen"
