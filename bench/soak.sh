#!/usr/bin/env bash
# The soak under AddressSanitizer and UndefinedBehaviorSanitizer: whole
# programs with random keys from a fixed seed, many games, no crash, no
# failure message, no leak; then eight games at once on one drive, round
# after round, each entering a score: no entry lost, korvalix.dat kept, no
# reader finding speed.cfg or korvalix.dat missing or empty; and networked
# games over loopback with random keys, lost packets and guests who leave:
# no desync, and those played to the end end alike.
#   bench/soak.sh          1,200,000 frames, 60 rounds of eight games, 1000 networked games
#   bench/soak.sh ci       a short run of 60,000 frames, 10 rounds and 20 networked games for CI
#   bench/soak.sh FRAMES   as many frames as asked, 60 rounds
# The sanitizer build goes to build-soak (KORVALIX_SOAK_BUILD to change it),
# built with as many jobs as there are cores (KORVALIX_SOAK_JOBS to change it).
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-full}" in
  full) frames=1200000 ;;
  ci) frames=60000; rounds=10; netGames=20 ;;
  *[!0-9]*|'') echo "usage: bench/soak.sh [full|ci|FRAMES]" >&2; exit 2 ;;
  *) frames=$1 ;;
esac
build=${KORVALIX_SOAK_BUILD:-build-soak}
# The soak preset (CMakePresets.json), in $KORVALIX_SOAK_BUILD when given.
cmake --preset soak -B "$build" ${KORVALIX_WERROR:+-DKORVALIX_WERROR=$KORVALIX_WERROR} >/dev/null
cmake --build "$build" -j"${KORVALIX_SOAK_JOBS:-$(nproc)}" --target korvalix_bench korvalix >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
KORVALIX_SOAK_FRAMES=$frames KORVALIX_SOAK_DRIVE_ROUNDS=${rounds:-60} KORVALIX_NET_SOAK_GAMES=${netGames:-1000} \
  ASAN_OPTIONS=detect_leaks=1 \
  UBSAN_OPTIONS=print_stacktrace=1 \
  "$build/bench/korvalix_bench" --benchmark_filter='^BM_Soak(_SharedDrive|_Net)?/' >"$log" 2>&1 || status=$?
cat "$log"
if [ "$status" -ne 0 ] || grep -q "ERROR OCCURRED\|soak: .*FAILED" "$log"; then
  echo "soak failed" >&2
  exit 1
fi
[ "$(grep -c "soak: .*no failure" "$log")" -eq 3 ] || { echo "soak did not report" >&2; exit 1; }
echo "soak passed"
