#!/usr/bin/env bash
# Builds and runs every test: once as a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the big-endian check,
# a bounded fuzzing run, and the normal build's test programs under valgrind
# memcheck.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# The same library cross-built for a big-endian host and compared with this one.
if command -v s390x-linux-gnu-g++ >/dev/null && command -v qemu-s390x >/dev/null; then
  bash scripts/bigendian.sh
else
  echo "Big-endian check skipped: it needs g++-s390x-linux-gnu and qemu-user."
fi

bash scripts/fuzz.sh

# Last, so that it also replays the inputs the fuzzing run kept.
bash scripts/memcheck.sh build
