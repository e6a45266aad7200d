#!/usr/bin/env bash
# The window's own cost as a player runs it: no variables, the default
# window size, the game playing under Xvfb (no GPU, so OpenGL would be Mesa's
# software rasteriser). Printed: the share of one core that the game's own
# process used over the measured seconds (user + system time from /proc,
# the X server left out) and its peak memory (VmHWM).
#   bench/window_cpu.sh [BUILD_DIR] [SECONDS] [-- EXTRA GAME OPTIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-30}
shift $(( $# < 2 ? $# : 2 ))
[[ ${1:-} == -- ]] && shift
work=$(mktemp -d)
xvfb=
game=
trap '[[ -n $game ]] && kill "$game" 2>/dev/null; [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
# Into the first mission, then a steady climb and volleys, far longer than measured.
{
  echo 'seed=1'
  echo 'left*3 enter space "Ace" enter space idle*200'
  for _ in $(seq 400); do echo 'space idle*10 up idle*10 space down idle*10'; done
} >"$work/script.txt"
cp -r "$build/drive" "$work/drive"
# The X server picks a free display itself: other runs may be using some.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
display=:$(cat "$work/display")
# A home of its own, so that the player's korvalix.ini stays untouched.
mkdir -p "$work/home"
env -i PATH="$PATH" HOME="$work/home" DISPLAY="$display" \
  "$build/korvalix" --drive "$work/drive" --script "$work/script.txt" "$@" >/dev/null 2>&1 &
game=$!
ticks() { awk '{print $14 + $15}' "/proc/$game/stat"; }
sleep 5  # start-up and the briefing's typing
start=$(ticks)
sleep "$seconds"
end=$(ticks)
peak=$(awk '/VmHWM/ {print $2}' "/proc/$game/status")
kill "$game" 2>/dev/null || true
wait "$game" 2>/dev/null || true
game=
hz=$(getconf CLK_TCK)
awk -v t=$((end - start)) -v hz="$hz" -v s="$seconds" -v kb="$peak" \
  'BEGIN { printf "window cost: %.2f%% of a core over %d s (%d ticks), peak memory %.0f MB\n", 100 * t / hz / s, s, t, kb / 1024 }'
