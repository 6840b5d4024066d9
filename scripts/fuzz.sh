#!/usr/bin/env bash
# Builds the libFuzzer target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, then fuzzes `load` and `save` for a bounded time
# (QUORVEL_FUZZ_SECONDS, default 60) from the seed corpus. Fails on any
# finding; its input is kept in build-fuzz/findings/. The BMP corpus in
# $QUORVEL_BMPSUITE_DIR (default ../shared/bmpsuite beside the checkout) seeds
# it too when it is there.
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "$0")/common.sh"
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
seconds=${QUORVEL_FUZZ_SECONDS:-60}
suite=$QUORVEL_BMPSUITE_DIR

lacking=$(needs fuzzing)
if [ -n "$lacking" ]; then
  echo "fuzz.sh: $lacking" >&2
  exit 1
fi

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORVEL_BUILD_FUZZERS=ON -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_TOOLS=OFF
cmake --build build-fuzz -j "$jobs" --target vellumar_fuzzer vellumar_fuzz_seeds

# New inputs gather in the first directory; the others only seed it.
seed_dirs=(build-fuzz/seeds)
build-fuzz/fuzz/vellumar_fuzz_seeds build-fuzz/seeds
for group in g q b; do
  if [ -d "$suite/$group" ]; then seed_dirs+=("$suite/$group"); fi
done
mkdir -p build-fuzz/corpus build-fuzz/findings

build-fuzz/fuzz/vellumar_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/bmp.dict -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ \
  build-fuzz/corpus "${seed_dirs[@]}" "$@"
