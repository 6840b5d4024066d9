#!/usr/bin/env bash
# Builds the benchmark in an optimised tree and runs it: Vellumar's load and
# save at 1, 8, 24 and 32 bits beside plain file I/O and every peer codec
# installed, in interleaved rounds, each round once as a user gets it and once
# with glibc's malloc offering huge pages to every codec; then the tables of
# medians, spreads and targets (bench/report.py), in Markdown. Then
# quorvel-prepare on a camera's 6000 x 6000 picture, when libvips is there
# (bench/prepare_bench.cpp): 21 runs, each its own process, with the medians
# and spreads of time and peak memory. Then quorvel-audio's frame budget
# (bench/frame_bench.cpp): its jump rules and drawing speeds through the
# scope's model of a sound card, and its targets on the sample, a word of
# thick letters, line-art icons (bench/pictures/*.svg), a photo, a disc, star
# fields and an all-black picture, which ImageMagick's convert and
# rsvg-convert make (a picture they cannot make is left out, with a line).
# Then quorvel-audio on a long animation (bench/motion_bench.cpp): 1,000 and
# 6,572 pictures of moving line art piped in as BMP files, as ffmpeg pipes a
# video, written to a WAV (time and peak memory), and --play of a 30-a-second
# stream on one processor into a sound card played at its rate (ALSA's file
# plugin into a pipe read at 48000 samples a second): the frames played again
# because the next picture was late.
#
#   bash scripts/bench.sh [--rounds N] [--runs K] [--out FILE] [--doc] [--prepare-only] [--frames-only] [--motion-only]
#
# --rounds N  rounds in each run (default 15)
# --runs K    separate runs, each with its own pictures, one after another;
#             the tables give every run's ratios side by side (default 1)
# --out FILE  also writes the tables to FILE
# --doc       also puts them into docs/performance.md, in place of the ones
#             between its two marker lines
# --prepare-only  measures quorvel-prepare alone
# --frames-only   measures the frame budget alone
# --motion-only   measures the animations alone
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
frames_only=no
motion_only=no
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds="$2"; shift 2 ;;
        --runs) runs="$2"; shift 2 ;;
        --out) out="$2"; shift 2 ;;
        --doc) doc=yes; shift ;;
        --prepare-only) prepare_only=yes; shift ;;
        --frames-only) frames_only=yes; shift ;;
        --motion-only) motion_only=yes; shift ;;
        *) echo "usage: bash scripts/bench.sh [--rounds N] [--runs K] [--out FILE] [--doc] [--prepare-only] [--frames-only] [--motion-only]" >&2; exit 2 ;;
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

# The pictures of the frame budget's targets, then frame_bench on them.
measure_frames() {
    echo "== quorvel-audio's frame budget"
    cmake --build build-bench -j 2 --target frame_bench >/dev/null
    local dir="$work/frames"
    mkdir -p "$dir"
    local given=()
    if command -v convert >/dev/null; then
        convert -size 256x256 xc:white -font DejaVu-Sans-Bold -pointsize 72 -draw "text 10,150 'Hello'" \
            -threshold 50% -type bilevel BMP3:"$dir/hello.bmp" &&
            given+=("Hello=$dir/hello.bmp" "Hello, --thin=$dir/hello.bmp:thin")
        # ImageMagick's own photo of a rose, through the README's recipe for a photo.
        convert rose: -resize 256x256 -colorspace gray -lat 15x15-10% -gravity center -extent 256x256 \
            -type bilevel BMP3:"$dir/photo.bmp" && given+=("photo (a rose, -lat)=$dir/photo.bmp")
        if command -v rsvg-convert >/dev/null; then
            local svg name
            for svg in bench/pictures/*.svg; do
                name=$(basename "$svg" .svg)
                rsvg-convert -w 256 -h 256 -b white "$svg" -o "$dir/$name.png" &&
                    convert "$dir/$name.png" -colorspace gray -threshold 50% -type bilevel BMP3:"$dir/$name.bmp" &&
                    given+=("icon $name=$dir/$name.bmp" "icon $name, --thin=$dir/$name.bmp:thin")
            done
        else
            echo "icons left out: rsvg-convert is missing (install librsvg2-bin)"
        fi
    else
        echo "word, photo and icons left out: ImageMagick's convert is missing (install imagemagick)"
    fi
    echo "load average before $(cut -d' ' -f1-3 /proc/loadavg)"
    build-bench/bench/frame_bench --repetitions 21 "${given[@]}" | tee "$results/frames.md"
    # The whole run of quorvel-audio on 65,536 dots, from start to exit, 21
    # times: reading the picture, the order, the frame and 10 s of WAV.
    cmake --build build-bench -j 2 --target quorvel-audio >/dev/null
    python3 - "$dir/black.bmp" <<'PYTHON'
import struct, sys
# A 256 x 256 1-bit BMP, every pixel black (palette entry 0).
rows = b"\0" * (32 * 256)
header = struct.pack("<2sIHHI", b"BM", 62 + len(rows), 0, 0, 62)
info = struct.pack("<IiiHHIIiiII", 40, 256, 256, 1, 1, 0, len(rows), 2835, 2835, 2, 2)
open(sys.argv[1], "wb").write(header + info + b"\0\0\0\0\xff\xff\xff\0" + rows)
PYTHON
    python3 - build-bench/bin/quorvel-audio "$dir/black.bmp" "$dir/black.wav" <<'PYTHON' | tee -a "$results/frames.md"
import resource, statistics, subprocess, sys, time
walls, cpus = [], []
for _ in range(21):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
    walls.append((time.monotonic() - start) * 1000)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpus.append((after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime) * 1000)
for name, values in (("wall", walls), ("processor", cpus)):
    print("quorvel-audio on 65,536 dots, the whole run, %s time, ms: median %.1f (%.1f - %.1f)"
          % (name, statistics.median(values), min(values), max(values)))
PYTHON
    echo "load average after $(cut -d' ' -f1-3 /proc/loadavg)"
    rm -rf "$dir"
}

# quorvel-audio on a long animation: written, and played on one processor.
measure_motion() {
    if ! cmake --build build-bench -j 2 --target motion_bench >/dev/null 2>&1; then
        echo "animations skipped: quorvel-audio is not built without libsndfile (install libsndfile1-dev)"
        return
    fi
    echo "== quorvel-audio's animations"
    echo "| run | wall time, s | processor time, s | peak memory, MB | runs | load average before / after | target |"
    echo "|---|---|---|---|---|---|---|"
    local motion=build-bench/bench/motion_bench audio=build-bench/bin/quorvel-audio
    { "$motion" write "$audio" 1000 5 && "$motion" write "$audio" 6572 3; } | tee "$results/motion.md"
    if grep -q QUORVEL_HAVE_ALSA build-bench/audio/CMakeFiles/quorvel-audio.dir/flags.make 2>/dev/null &&
        command -v taskset >/dev/null; then
        "$motion" play "$audio" 20 3 | tee -a "$results/motion.md"
    else
        echo "--play left out: quorvel-audio has no ALSA here (install libasound2-dev), or taskset is missing"
    fi
}

if [ "$frames_only" = yes ]; then
    measure_frames
    exit 0
fi

if [ "$motion_only" = yes ]; then
    measure_motion
    exit 0
fi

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
measure_frames
measure_motion
[ -z "$out" ] || cp "$results/tables.md" "$out"
[ "$doc" = no ] || "$python" bench/report.py --into docs/performance.md "$results/tables.md"
