#!/bin/sh
# Runs under xvfb-run: starts the window with the given arguments, types
# KEYS into it (xdotool key names; a "pause" waits a second), then ends the
# program with SIGNAL (default TERM) and exits with its status.
set -eu
"$@" &
game=$!
window=$(xdotool search --sync --onlyvisible --name '^Korvalix')
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 1
for key in $KEYS; do
  if [ "$key" = pause ]; then sleep 1; else xdotool key --window "$window" "$key"; sleep 0.15; fi
done
sleep 1
kill -"${SIGNAL:-TERM}" "$game"
status=0
wait "$game" || status=$?
exit "$status"
