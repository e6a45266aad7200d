#!/usr/bin/env bash
# The window's own cost: the game plays 25 s in the real window under Xvfb
# with SDL's software renderer at --scale 1, and the share of one core that
# the game's own process used over those 25 s is printed (user + system time
# from /proc, the X server left out).
#   bench/window_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-25}
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
# Into the first mission, then a steady climb and volleys, far longer than measured.
{
  echo 'seed=1'
  echo 'left*3 enter space "Ace" enter space idle*200'
  for _ in $(seq 400); do echo 'space idle*10 up idle*10 space down idle*10'; done
} >"$work/script.txt"
cp -r "$build/drive" "$work/drive"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
DISPLAY=$display SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy \
  "$build/korvalix" --drive "$work/drive" --scale 1 --script "$work/script.txt" >/dev/null 2>&1 &
game=$!
ticks() { awk '{print $14 + $15}' "/proc/$game/stat"; }
sleep 5  # start-up and the briefing's typing
start=$(ticks)
sleep "$seconds"
end=$(ticks)
kill "$game" 2>/dev/null || true
wait "$game" 2>/dev/null || true
hz=$(getconf CLK_TCK)
awk -v t=$((end - start)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "window cost: %.2f%% of a core over %d s (%d ticks)\n", 100 * t / hz / s, s, t }'
