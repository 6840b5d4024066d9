#!/usr/bin/env bash
# Runs the test programs of a normal (not sanitized) build under valgrind's
# memcheck: any invalid access, use of uninitialised memory or definite or
# indirect leak fails the run. Usage: scripts/memcheck.sh [build-dir]
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "$0")/common.sh"
cd "$(dirname "$0")/.."
build=${1:-build}
suppressions=$PWD/scripts/memcheck.supp

lacking=$(needs memcheck)
if [ -n "$lacking" ]; then
  echo "memcheck.sh: $lacking" >&2
  exit 1
fi

# A program's own operator new (the reader tests limit allocations with one)
# stays in place: memcheck still sees the malloc and free beneath it.
memcheck() {
  valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --soname-synonyms=somalloc=nouserintercepts \
    --suppressions="$suppressions" "$@"
}

# Every GoogleTest suite, each in one process, from its own folder as CTest runs it.
for suite in "$build"/tests/*_tests; do
  [ -x "$suite" ] || continue
  echo "memcheck: $suite"
  (cd "$(dirname "$suite")" && memcheck "./$(basename "$suite")" --gtest_brief=1)
done

# The fuzz target reads, saves and rereads every seed, regression input and
# input the last fuzzing run kept; memcheck adds what the sanitizers do not
# see, reads of uninitialised bytes.
echo "memcheck: fuzz target over the seeds and the fuzzing corpus"
inputs=("$build/memcheck-seeds")
"$build"/fuzz/vellumar_fuzz_seeds "${inputs[0]}"
suite=$QUORVEL_BMPSUITE_DIR
for folder in "$suite"/g "$suite"/q "$suite"/b fuzz/regressions build-fuzz/corpus; do
  if [ -d "$folder" ]; then inputs+=("$folder"); fi
done
memcheck "$build"/fuzz/vellumar_fuzz_replay "${inputs[@]}" >/dev/null

# The converter's own lines (the height, the rows, the dots) are of no use
# here; memcheck's report goes to the script's standard error through fd 3.
echo "memcheck: the converter"
for input in examples/*.bmp "${inputs[0]}"/own-1bit.bmp; do
  [ -f "$input" ] || continue
  memcheck --log-fd=3 "$build"/bin/quorvel "$input" "$build/memcheck-out.bmp" 3>&2 >/dev/null 2>&1
done

# quorvel-audio orders the sample's dots and writes a short WAV of them (built
# when libsndfile was found).
if [ -x "$build"/bin/quorvel-prepare ]; then
  echo "memcheck: quorvel-prepare"
  for input in docs/sample.png examples/logo.bmp; do
    memcheck --log-fd=3 "$build"/bin/quorvel-prepare "$input" "$build/memcheck-prepared.bmp" 3>&2 >/dev/null 2>&1
  done
fi

if [ -x "$build"/bin/quorvel-audio ]; then
  echo "memcheck: quorvel-audio"
  memcheck --log-fd=3 "$build"/bin/quorvel-audio --seconds 0.1 examples/logo.bmp "$build/memcheck-out.wav" \
    3>&2 >/dev/null 2>&1
fi
