#!/bin/bash
# The window as the desktop meets it. Each case runs under its own virtual X
# server (xvfb-run -a), except no-display; xdotool finds and drives the
# window, xprop reads what the window manager reads.
#
#   window_desktop.sh KORVALIX READY_DRIVE SOURCE_DIR CASE
#
#   title       _NET_WM_NAME reads "Korvalix — Paused" in a pause, in a UTF-8
#               locale and in the C locale; WM_CLASS is the desktop file's name
#   tiling      a window manager's resize right after the window appears
#               leaves korvalix.ini as it was
#   tiling-i3   the same under i3, a tiling window manager, at 1280x800
#   screenshot  F12 writes into the pictures folder, under Korvalix/, 4:3 at
#               the window's whole factor, and says so in the title bar
#   no-display  no display: a message that names --headless, status 1, at once
set -euo pipefail
binary=$1
ready=$2
source_dir=$3
case=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/korvalix-desktop.XXXXXX")
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
cp -r "$ready" "$work/drive"
mkdir -p "$work/home" "$work/config/korvalix"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data SDL_AUDIODRIVER=dummy
fail() { echo "$case: $*" >&2; [[ -f $work/stderr.txt ]] && cat "$work/stderr.txt" >&2; exit 1; }

# Starts the game on the copied drive with a key script; sets $game.
start() {
    local keys=$1
    shift
    printf '%s\n' "$keys" >"$work/keys.txt"
    "$binary" --drive "$work/drive" --seed 1 --script "$work/keys.txt" "$@" 2>"$work/stderr.txt" &
    game=$!
    pids+=("$game")
}
window_of() {
    timeout 30 xdotool search --sync --onlyvisible --pid "$1" --name '^Korvalix' | head -n 1
}
# Waits until xprop's PROPERTY of the window matches the pattern; up to 20 s.
wait_for_property() {
    local window=$1 property=$2 pattern=$3
    for _ in $(seq 200); do
        xprop -id "$window" "$property" 2>/dev/null | grep -qF -- "$pattern" && return 0
        sleep 0.1
    done
    return 1
}
finish() {
    local status=0
    wait "$game" || status=$?
    [[ $status -eq 0 ]] || fail "exit status $status"
}
# Into play, then the pause for about eight seconds (each idle of a wait is 1/70 s).
into_pause='left*3 enter space "Ace" enter space idle*60 p idle*560 esc idle*5'

case $case in
title)
    desktop_class=$(sed -n 's/^StartupWMClass=//p' "$source_dir/packaging/org.korvalix.Korvalix.desktop")
    [[ $desktop_class == org.korvalix.Korvalix ]] || fail "the desktop file's StartupWMClass is \"$desktop_class\""
    for locale in C.UTF-8 C; do
        LANG=$locale LC_ALL=$locale start "$into_pause"
        window=$(window_of "$game")
        [[ -n $window ]] || fail "no window"
        xprop -id "$window" WM_CLASS | grep -qF '"org.korvalix.Korvalix", "org.korvalix.Korvalix"' ||
            fail "WM_CLASS is $(xprop -id "$window" WM_CLASS)"
        wait_for_property "$window" _NET_WM_NAME '"Korvalix — Paused"' ||
            fail "in $locale, _NET_WM_NAME never read the pause: $(xprop -id "$window" _NET_WM_NAME)"
        xprop -id "$window" WM_NAME | grep -qF '"Korvalix - Paused"' ||
            fail "in $locale, WM_NAME is $(xprop -id "$window" WM_NAME)"
        # The pause ends with the script's next key, and so does the title.
        wait_for_property "$window" _NET_WM_NAME '= "Korvalix"' || fail "the title kept the pause"
        finish
    done
    echo "title: the pause shows in _NET_WM_NAME in either locale; the class is the desktop file's"
    ;;
tiling | tiling-i3)
    printf '[window]\nscale = 3\n' >"$work/config/korvalix/korvalix.ini"
    cp "$work/config/korvalix/korvalix.ini" "$work/before.ini"
    if [[ $case == tiling-i3 ]]; then
        printf 'font pango:monospace 8\nfor_window [class=".*"] border none\n' >"$work/i3.conf"
        i3 -c "$work/i3.conf" >"$work/i3.log" 2>&1 &
        pids+=($!)
        for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
        xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "i3 did not start: $(cat "$work/i3.log")"
    fi
    start 'idle*300'
    window=$(window_of "$game")
    [[ -n $window ]] || fail "no window"
    # What the window manager does as the window appears: i3 tiles it; a
    # floating one that fits it to the screen resizes it at once.
    [[ $case == tiling ]] && xdotool windowsize "$window" 1276 718
    sleep 1
    geometry=$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' ')
    [[ $geometry != "WIDTH=960 HEIGHT=720 " ]] || fail "the window manager never changed the size"
    finish
    cmp -s "$work/before.ini" "$work/config/korvalix/korvalix.ini" ||
        fail "korvalix.ini changed: $(cat "$work/config/korvalix/korvalix.ini")"
    echo "$case: the window was $geometry and korvalix.ini stayed as it was"
    ;;
screenshot)
    # With a user-dirs.dirs of its own, then without: ~/Pictures.
    for pictures in "$HOME/Bilder" "$HOME/Pictures"; do
        if [[ $pictures == "$HOME/Bilder" ]]; then
            printf '# written by xdg-user-dirs-update\nXDG_PICTURES_DIR="$HOME/Bilder"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
        else
            rm -f "$XDG_CONFIG_HOME/user-dirs.dirs"
        fi
        start 'idle*350'
        window=$(window_of "$game")
        [[ -n $window ]] || fail "no window"
        sleep 1
        xdotool key --window "$window" F12
        wait_for_property "$window" _NET_WM_NAME '"Korvalix — Screenshot saved"' ||
            fail "the title never said so: $(xprop -id "$window" _NET_WM_NAME)"
        finish
        shot=$(ls "$pictures"/Korvalix/korvalix-*.png 2>/dev/null | head -n 1)
        [[ -n $shot ]] || fail "no screenshot in $pictures/Korvalix: $(find "$HOME" -name '*.png')"
        file "$shot" | grep -q 'PNG image data, 960 x 720' || fail "the screenshot is $(file "$shot")"
        [[ ! -d $XDG_DATA_HOME/korvalix/screenshots ]] || fail "a screenshots folder in the drive"
    done
    echo "screenshot: 960x720 in the pictures folder's Korvalix/, and the title said so"
    ;;
no-display)
    printf 'idle*100\n' >"$work/keys.txt"
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 "$binary" --drive "$work/drive" --script "$work/keys.txt" \
        2>"$work/stderr.txt" || status=$?
    [[ $status -eq 1 ]] || fail "exit status $status, not 1"
    grep -q -- '--headless' "$work/stderr.txt" || fail "the message names no --headless"
    grep -q 'no display' "$work/stderr.txt" || fail "the message does not say there is no display"
    echo "no-display: $(head -n 1 "$work/stderr.txt")"
    ;;
*) fail "no such case" ;;
esac
