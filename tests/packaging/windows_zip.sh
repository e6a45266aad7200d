#!/usr/bin/env bash
# The Windows release as a player gets it: the zip unpacked into a fresh
# folder and run from there under Wine, in a Wine prefix of its own.
#   tests/packaging/windows_zip.sh ZIP WINDOWS_BUILD
# - started without --drive it finds its data beside itself and lays out the
#   player's drive in %APPDATA%\Korvalix;
# - every case of the behaviour corpus, played by the unpacked korvalix.exe,
#   leaves the bytes the Linux game left;
# - its window on a virtual X server plays a key script to the headless
#   run's last screen;
# - the googletest suites of the same build pass under Wine.
set -euo pipefail
zip=$(realpath "$1")
build=$(realpath "$2")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
export WINEPREFIX=$work/wine WINEDEBUG=-all
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
wine_run=$source_dir/scripts/wine-run

mkdir "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$zip")
program=$(find "$work/unpacked" -maxdepth 2 -name korvalix.exe | head -n1)
[ -n "$program" ] || { echo "windows_zip: no korvalix.exe in $zip" >&2; exit 1; }
folder=$(dirname "$program")
for file in README.txt LICENSE.txt licenses/OPL2-core-LGPL-2.1.txt data/alku.gif data/hlp.f; do
  [ -f "$folder/$file" ] || { echo "windows_zip: the zip lacks $file" >&2; exit 1; }
done

echo "== from the unpacked folder: the player's drive in %APPDATA%\\Korvalix"
contents() { (cd "$folder" && find . -print0 | LC_ALL=C sort -z | xargs -0 ls -ld --time-style=+%s | awk '{print $1, $5, $6, $7}'); }
before=$(contents)
"$wine_run" "$program" --version | grep -q '^korvalix '
# One Wine server for the whole run (the trap ends it): one that lingers
# only a moment after its last program can be leaving just as the next
# test's program connects to it ("wine client error: ... Connection reset
# by peer").
wineserver -w
wineserver -p
(cd "$work" && "$wine_run" "$program" --headless --seed 1 --script "$source_dir/tests/fixtures/scripts/window_smoke.txt" \
  --dump-state "$work/state.json")
grep -q '"picture": *"alku.gif"' "$work/state.json"
appdata=$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -type d -name Korvalix -path '*Roaming*' | head -n1)
for file in korvalix.dat KORVALIX/alku.gif KORVALIX/scores.1; do
  [ -f "$appdata/$file" ] || { echo "windows_zip: the player's drive lacks $file" >&2; exit 1; }
done
[ "$(contents)" = "$before" ] || { echo "windows_zip: the game wrote into its own folder" >&2; exit 1; }

echo "== the behaviour corpus, played by the unpacked korvalix.exe"
KORVALIX_CORPUS_EMULATOR=$wine_run KORVALIX_CORPUS_PROGRAM=$program "$source_dir/tests/corpus/corpus" check "$build"

echo "== the window under Wine"
"$source_dir/tests/host/window_under_wine.sh" "$wine_run" "$program" "$build/drive" \
  "$source_dir/tests/fixtures/scripts/window_smoke.txt"

echo "== the googletest suites under Wine"
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure -E '^(behaviour_corpus|window_under_wine)$'
echo "windows_zip: the release plays from a fresh folder"
