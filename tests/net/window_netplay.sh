#!/bin/bash
# Two windows play one two-pilot game over direct UDP on loopback, each on a
# virtual X server of its own (as two machines would be) and each with its
# own key script, and end in the same state with the same merged recording.
# On the way, the guest is stopped (SIGSTOP) in mid-flight: past 250 ms the
# host's title bar says it waits for the other pilot, with the round trip,
# while the picture in its window stays as it was; once the guest goes on,
# the title is the plain one again. xprop reads the titles, xwd the windows'
# pictures.
#
#   window_netplay.sh KORVALIX READY_DRIVE [PICTURES_DIR]
#
# PICTURES_DIR, when given, keeps a PNG of each window in play and of the
# host's window during the wait, for a person to look at.
set -euo pipefail
binary=$1
ready=$2
pictures=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/korvalix-window-netplay.XXXXXX")
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -CONT "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "$*" >&2
    for seat in host guest; do [[ -f $work/$seat.err ]] && { echo "--- $seat:" >&2; cat "$work/$seat.err" >&2; }; done
    exit 1
}

repeat() { local i; for ((i = 0; i < $2; ++i)); do printf '%s ' "$1"; done; }
# The host steers the menu to a two-pilot game and types pilot 1's name,
# then flies pilot 1; the guest keeps typing its name until pilot 2's line
# takes it, then flies pilot 2 with its own arrows and Enter.
{ echo 'seed=11 right*2 space space "Ann" enter'; repeat 'idle*10 space' 30; echo 'idle*30'
  repeat 'up*3 space*20 idle*20 down*3 space*20 idle*20' 8; echo 'idle*100'; } >"$work/host.txt"
{ repeat '"Bob" enter idle*3' 400; repeat 'down idle*5 enter*5 up idle*5 enter*5' 16; echo 'idle*300'; } >"$work/guest.txt"

# One seat's window on a virtual X server of its own; its display and X
# authority land in SEAT.display, so that xprop and xwd can reach it.
start() {
    local seat=$1
    shift
    cp -r "$ready" "$work/$seat"
    mkdir -p "$work/$seat-config"
    SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/$seat-config" \
        xvfb-run -a -s "-screen 0 1024x768x24" sh -c 'echo "$DISPLAY $XAUTHORITY" >"$0.display"; exec "$@"' \
        "$work/$seat" "$binary" --drive "$work/$seat" --script "$work/$seat.txt" \
        --dump-state "$work/$seat.json" --record "$work/$seat.rec" "$@" 2>"$work/$seat.err" &
    pids+=($!)
}
# Runs an X client against a seat's display.
on() {
    local seat=$1
    shift
    local display authority
    read -r display authority <"$work/$seat.display"
    DISPLAY=$display XAUTHORITY=$authority "$@"
}
# The window's process: the child of xvfb-run that exec'ed the game.
game_pid() { pgrep -f -- "--drive $work/$1 " | while read -r p; do [[ $(cat /proc/$p/comm) == korvalix* ]] && echo "$p"; done | head -n 1; }
window_of() { on "$1" timeout 30 xdotool search --sync --onlyvisible --name '^Korvalix' | head -n 1; }
title_of() { on "$1" xprop -id "$2" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = //p'; }
picture() { on "$1" xwd -silent -id "$2" | xwdtopnm 2>/dev/null; }
keep() { [[ -z $pictures ]] || pnmtopng <"$1" >"$pictures/$2.png"; }
[[ -z $pictures ]] || mkdir -p "$pictures"

start host --host 0
for _ in $(seq 300); do
    port=$(sed -n 's/.*waiting for a second pilot on UDP port \([0-9]*\).*/\1/p' "$work/host.err")
    [[ -n $port ]] && break
    sleep 0.1
done
[[ -n $port ]] || fail "the host never said its port"
start guest --join "127.0.0.1:$port"
for seat in host guest; do
    for _ in $(seq 100); do [[ -s $work/$seat.display ]] && break; sleep 0.1; done
done
host_window=$(window_of host)
guest_window=$(window_of guest)
[[ -n $host_window && -n $guest_window ]] || fail "a window is missing"
host_game=$(game_pid host)
guest_game=$(game_pid guest)
[[ -n $host_game && -n $guest_game ]] || fail "a game's process is missing"

# In flight: the host's picture moves from one moment to the next.
moving=
for _ in $(seq 60); do
    picture host "$host_window" >"$work/a.ppm"
    sleep 0.25
    picture host "$host_window" >"$work/b.ppm"
    grep -q '"playerCount"' "$work/host.json" 2>/dev/null && fail "the game ended before the wait was tried"
    if ! cmp -s "$work/a.ppm" "$work/b.ppm" && [[ $(title_of host "$host_window") == '"Korvalix"' ]]; then
        moving=1
        break
    fi
done
[[ -n $moving ]] || fail "the host's picture never moved"
sleep 3  # into the mission, past the briefing's screens
picture host "$host_window" >"$work/host-play.ppm"
picture guest "$guest_window" >"$work/guest-play.ppm"
keep "$work/host-play.ppm" host-play
keep "$work/guest-play.ppm" guest-play

kill -STOP "$guest_game"
stopped_at=$(date +%s%N)
waited=
for _ in $(seq 40); do
    title=$(title_of host "$host_window")
    if [[ $title == *"waiting for the other pilot"* ]]; then waited=$title; break; fi
    sleep 0.05
done
[[ -n $waited ]] || { kill -CONT "$guest_game"; fail "the host's title never said it waits: $title"; }
shown_ms=$((($(date +%s%N) - stopped_at) / 1000000))
[[ $waited == *"(round trip "*" ms)"* ]] || { kill -CONT "$guest_game"; fail "the wait does not give the round trip: $waited"; }
picture host "$host_window" >"$work/a.ppm"
sleep 0.6
picture host "$host_window" >"$work/b.ppm"
title_after=$(title_of host "$host_window")
kill -CONT "$guest_game"
keep "$work/b.ppm" host-waiting
cmp -s "$work/a.ppm" "$work/b.ppm" || fail "the host's picture changed while it waited"
[[ $title_after == *"waiting for the other pilot"* ]] || fail "the title dropped the wait while the guest was stopped: $title_after"
# The guest goes on, and the title is the plain one again.
plain=
for _ in $(seq 100); do
    [[ $(title_of host "$host_window") == '"Korvalix"' ]] && { plain=1; break; }
    sleep 0.05
done
[[ -n $plain ]] || fail "the title kept the wait after the guest went on: $(title_of host "$host_window")"

status=0
for p in "${pids[@]}"; do wait "$p" || status=$?; done
pids=()
[[ $status -eq 0 ]] || fail "a window ended with status $status"
[[ -s $work/host.json ]] || fail "the host wrote no state"
cmp -s "$work/host.json" "$work/guest.json" || fail "the two windows ended apart: $(diff "$work/host.json" "$work/guest.json" | head -20)"
cmp -s "$work/host.rec" "$work/guest.rec" || fail "the two windows recorded different games"
grep -q '"playerCount": 2' "$work/host.json" || fail "no two-pilot game was played"
grep -q 'playing on alone' "$work/host.err" && fail "the host took the stopped guest for gone"
echo "two windows ended alike ($(grep -o '"frames": [0-9]*' "$work/host.json")); the wait showed after ${shown_ms} ms: $waited"
