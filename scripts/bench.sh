#!/usr/bin/env bash
# Builds the benchmarks in an optimised build and runs them: Vellumar beside
# the stb codecs and plain file I/O, then the table of ratios.
# Needs libbenchmark-dev and libstb-dev. Extra arguments go to the benchmark
# (for instance --benchmark_filter=load/24).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_BENCH=ON -DQUORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j 2 >/dev/null
build-bench/bench/quorvel_bench --benchmark_repetitions=5 "$@"
