#!/usr/bin/env bash
# Builds the picture decoder's fuzzer and runs it for SECONDS (default 90),
# from the seed pictures and the corpus of earlier runs, plus any folders of
# further pictures given after SECONDS. Exits non-zero on any finding; the
# input that caused it is left in the build folder (crash-*, timeout-*, ...).
#   fuzz/run.sh [SECONDS] [FOLDER...]
set -euo pipefail
seconds=${1:-90}
shift || true
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVALIX_FUZZ_BUILD:-$source_dir/build-fuzz}

# The fuzz preset (CMakePresets.json), in $KORVALIX_FUZZ_BUILD when given.
cd "$source_dir"
cmake --preset fuzz -B "$build" ${KORVALIX_WERROR:+-DKORVALIX_WERROR=$KORVALIX_WERROR} >/dev/null
cmake --build "$build" --target gif_fuzzer gif_fuzz_corpus -j"${KORVALIX_FUZZ_JOBS:-2}"

corpus=$build/fuzz/corpus
mkdir -p "$corpus"
cd "$build/fuzz"
# Pictures are small: 64 KiB holds a full screen with room to spare. A
# decode of the largest takes well under a millisecond; 10 s is a hang.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ./gif_fuzzer -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus" seeds "$@"
