#!/usr/bin/env bash
# Builds the benchmark in an optimised tree and runs it: Vellumar's load and
# save at 1, 8, 24 and 32 bits beside plain file I/O and every peer codec
# installed, in interleaved rounds, each round once as a user gets it and once
# with glibc's malloc offering huge pages to every codec; then the tables of
# medians, spreads and targets (bench/report.py), in Markdown. Then
# quorvel-prepare on a camera's 6000 x 6000 picture, when libvips is there
# (bench/prepare_bench.cpp): 21 runs, each its own process, with the medians
# and spreads of time and peak memory.
#
#   bash scripts/bench.sh [--rounds N] [--runs K] [--out FILE] [--doc] [--prepare-only]
#
# --rounds N  rounds in each run (default 15)
# --runs K    separate runs, each with its own pictures, one after another;
#             the tables give every run's ratios side by side (default 1)
# --out FILE  also writes the tables to FILE
# --doc       also puts them into docs/performance.md, in place of the ones
#             between its two marker lines
# --prepare-only  measures quorvel-prepare alone
#
# The figures in docs/performance.md come from
#   bash scripts/bench.sh --runs 3 --doc
# on a machine that is otherwise idle.
#
# Needs cmake, g++ and python3; the peers come from libstb-dev,
# libfreeimage-dev, libopencv-imgcodecs-dev, libsdl2-dev,
# libgdk-pixbuf-2.0-dev, libmagickwand-dev and python3-pil, and a missing one
# is skipped with a line saying so. The pictures and results go to
# $QUORVEL_BENCH_DIR, or a fresh folder under /tmp that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=15
runs=1
out=""
doc=no
prepare_only=no
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds="$2"; shift 2 ;;
        --runs) runs="$2"; shift 2 ;;
        --out) out="$2"; shift 2 ;;
        --doc) doc=yes; shift ;;
        --prepare-only) prepare_only=yes; shift ;;
        *) echo "usage: bash scripts/bench.sh [--rounds N] [--runs K] [--out FILE] [--doc] [--prepare-only]" >&2; exit 2 ;;
    esac
done

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_BENCH=ON -DQUORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j 2 --target quorvel_bench >/dev/null
bench=build-bench/bench/quorvel_bench
prepare_bench=""
if pkg-config --exists vips 2>/dev/null; then
    cmake --build build-bench -j 2 --target prepare_bench >/dev/null
    prepare_bench=build-bench/bench/prepare_bench
fi

if [ -n "${QUORVEL_BENCH_DIR:-}" ]; then
    work="$QUORVEL_BENCH_DIR"
    mkdir -p "$work"
else
    work="$(mktemp -d /tmp/quorvel-bench.XXXXXX)"
    trap 'rm -rf "$work"' EXIT
fi
results="$work/results"
rm -rf "$results"
mkdir -p "$results"

measure_prepare() {
    if [ -z "$prepare_bench" ]; then
        echo "quorvel-prepare skipped: it is not built without libvips (install libvips-dev)"
        return
    fi
    echo "== quorvel-prepare"
    mkdir -p "$work/prepare"
    "$prepare_bench" pictures "$work/prepare"
    "$prepare_bench" measure "$work/prepare" --repetitions 21 | tee "$results/prepare.md"
    rm -rf "$work/prepare"
}

if [ "$prepare_only" = yes ]; then
    measure_prepare
    exit 0
fi

# Debian's own python3, where Debian's python3-pil is.
python=/usr/bin/python3
[ -x "$python" ] || python="$(command -v python3)"
"$bench" peers | tee "$results/notes.txt"
if "$python" -c 'import PIL' 2>/dev/null; then
    pillow=yes
    echo "# peer: Pillow" | tee -a "$results/notes.txt"
else
    pillow=no
    echo "# peer skipped: Pillow (install python3-pil)" | tee -a "$results/notes.txt"
fi

machine_state() {
    local thp=/sys/kernel/mm/transparent_hugepage
    echo "page size $(getconf PAGESIZE) bytes; transparent huge pages:" \
        "enabled $(cat $thp/enabled 2>/dev/null || echo '?'), defrag $(cat $thp/defrag 2>/dev/null || echo '?')"
    echo "$(nproc) cores: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //');" \
        "$(free -g | awk '/^Mem:/ {print $2}') GiB; Linux $(uname -r); $(ldd --version | head -n1)"
}
machine_state | tee "$results/state.txt"

# Runs one round of one process under one kind of pages, its lines tagged.
tag() { sed "s/^/$1\t$2\t$3\t/"; }
with_pages() {
    if [ "$1" = hugetlb ]; then
        shift
        GLIBC_TUNABLES=glibc.malloc.hugetlb=1 "$@"
    else
        shift
        env -u GLIBC_TUNABLES "$@"
    fi
}

for run in $(seq 1 "$runs"); do
    dir="$work/run$run"
    mkdir -p "$dir"
    "$bench" prepare "$dir"
    echo "run $run: load average before $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$results/state.txt"
    "$bench" memory "$dir" | grep -v '^#' | sed "s/^/$run\t/" >> "$results/memory.tsv" || true
    for round in $(seq 1 "$rounds"); do
        # Which kind of pages goes first alternates from round to round.
        if [ $((round % 2)) -eq 1 ]; then order="user hugetlb"; else order="hugetlb user"; fi
        for pages in $order; do
            with_pages "$pages" "$bench" round "$dir" "$round" | tag "$run" "$round" "$pages" >> "$results/rounds.tsv"
            if [ "$pillow" = yes ]; then
                with_pages "$pages" "$python" bench/pillow_peer.py "$dir" "$round" |
                    tag "$run" "$round" "$pages" >> "$results/rounds.tsv"
            fi
        done
        printf '\rrun %s of %s, round %s of %s' "$run" "$runs" "$round" "$rounds" >&2
    done
    echo >&2
    echo "run $run: load average after $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$results/state.txt"
    rm -rf "$dir"
done

"$python" bench/report.py "$results" > "$results/tables.md"
cat "$results/tables.md"
measure_prepare
[ -z "$out" ] || cp "$results/tables.md" "$out"
[ "$doc" = no ] || "$python" bench/report.py --into docs/performance.md "$results/tables.md"
