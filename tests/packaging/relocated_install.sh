#!/bin/sh
# An installation under any prefix plays from any folder, and still does once
# the whole prefix has moved; without its data it says so and ends with 1.
#   relocated_install.sh CMAKE BUILD_DIR KEY_SCRIPT
set -eu
cmake=$1
build=$2
script=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "relocated install: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$work/first/prefix" >/dev/null
prefix=$work/first/prefix
for file in games/korvalix share/games/korvalix/alku.gif share/games/korvalix/hlp.f \
            share/icons/hicolor/16x16/apps/korvalix.png share/icons/hicolor/256x256/apps/korvalix.png \
            share/applications/org.korvalix.Korvalix.desktop share/metainfo/org.korvalix.Korvalix.metainfo.xml \
            share/man/man6/korvalix.6.gz share/doc/korvalix/copyright; do
  [ -e "$prefix/$file" ] || fail "no $file"
done

# play: run the installed program from a folder of its own, on a drive of its own.
play() {
  mkdir -p "$work/elsewhere"
  (cd "$work/elsewhere" &&
   env -u KORVALIX_DATA HOME="$work/home" XDG_DATA_HOME="$work/data$2" \
     "$1" --headless --seed 1 --script "$script" --dump-state "$work/state$2.json" 2>"$work/err$2.txt")
}
play "$prefix/games/korvalix" 1 || fail "the installed game failed: $(cat "$work/err1.txt")"
[ -f "$work/data1/korvalix/KORVALIX/alku.gif" ] || fail "no player's drive laid out"
grep -q '"mode": "graphics"' "$work/state1.json" || fail "no state dump"

mv "$work/first" "$work/moved"
play "$work/moved/prefix/games/korvalix" 2 || fail "the moved installation failed: $(cat "$work/err2.txt")"
[ -f "$work/data2/korvalix/KORVALIX/dodezuz2.gif" ] || fail "the moved installation laid out no drive"

rm -rf "$work/moved/prefix/share/games/korvalix"
status=0
play "$work/moved/prefix/games/korvalix" 3 || status=$?
[ "$status" -eq 1 ] || fail "without its data the game ended with $status, not 1"
grep -q "holds no alku.gif" "$work/err3.txt" || fail "without its data the game said: $(cat "$work/err3.txt")"
[ ! -e "$work/data3" ] || fail "without its data the game laid out a drive"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the game wrote into the current folder"
