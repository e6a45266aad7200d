#!/bin/sh
# Runs under xvfb-run: starts the window with the given arguments, prints the
# first window's size as WIDTH=... HEIGHT=..., optionally resizes it
# (RESIZE="W H" in the environment) two seconds later, as a player's hand
# would, and waits for the program to end.
set -eu
"$@" &
game=$!
window=$(xdotool search --sync --onlyvisible --name '^Korvalix')
xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)='
if [ -n "${RESIZE:-}" ]; then
  sleep 2
  # shellcheck disable=SC2086  # two numbers
  xdotool windowsize --sync "$window" $RESIZE
fi
wait "$game"
