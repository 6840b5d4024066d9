#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, then fuzzes each for its share of a bounded
# time (QUORVEL_FUZZ_SECONDS, default 120, in all) from its seed corpus:
#   library   `load` and `save` of Vellumar            half of the time
#   sound     quorvel-scope's sound reader and views   a quarter
#   programs  a picture through each program's logic   a quarter
# QUORVEL_FUZZ_TARGETS picks some of them ("sound programs"); each then takes
# an equal share. Fails on any finding; its input is kept in
# build-fuzz/findings/, named after its target. The BMP corpus in
# $QUORVEL_BMPSUITE_DIR (default ../shared/bmpsuite beside the checkout)
# seeds the library and programs targets too when it is there. Extra
# arguments go to every libFuzzer run.
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "$0")/common.sh"
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
seconds=${QUORVEL_FUZZ_SECONDS:-120}
targets=${QUORVEL_FUZZ_TARGETS:-library sound programs}
suite=$QUORVEL_BMPSUITE_DIR

lacking=$(needs fuzzing)
if [ -n "$lacking" ]; then
  echo "fuzz.sh: $lacking" >&2
  exit 1
fi

# The tools' libraries are configured for the sound and programs targets;
# only the fuzzers and the seed writers are built.
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORVEL_BUILD_FUZZERS=ON -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_TOOLS=ON
build_targets=(vellumar_fuzzer vellumar_fuzz_seeds)
[[ " $targets " == *" sound "* ]] && build_targets+=(quorvel_sound_fuzzer quorvel_sound_fuzz_seeds)
[[ " $targets " == *" programs "* ]] && build_targets+=(quorvel_programs_fuzzer)
cmake --build build-fuzz -j "$jobs" --target "${build_targets[@]}"

build-fuzz/fuzz/vellumar_fuzz_seeds build-fuzz/seeds
suite_dirs=()
for group in g q b; do
  if [ -d "$suite/$group" ]; then suite_dirs+=("$suite/$group"); fi
done
mkdir -p build-fuzz/findings

# share TARGET: the seconds the target fuzzes; 0 stays 0 (no limit).
share() {
  local count
  count=$(wc -w <<<"$targets")
  if [ "$seconds" -eq 0 ]; then echo 0
  elif [ "$targets" != "library sound programs" ]; then echo $((seconds / count))
  elif [ "$1" = library ]; then echo $((seconds / 2))
  else echo $((seconds / 4)); fi
}

# fuzz NAME BINARY CORPUS DICTIONARY SEED_DIR...: new inputs gather in the
# corpus; the other directories only seed it.
fuzz() {
  local name=$1 binary=$2 corpus=$3 dictionary=$4
  shift 4
  mkdir -p "$corpus"
  echo "== fuzzing $name for $(share "$name") s"
  LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp "$binary" -max_total_time="$(share "$name")" -timeout=10 -rss_limit_mb=2048 -dict="$dictionary" \
    -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$name-" "$corpus" "$@" "${extra[@]}"
}

extra=("$@")
for target in $targets; do
  case $target in
    library)
      fuzz library build-fuzz/fuzz/vellumar_fuzzer build-fuzz/corpus fuzz/bmp.dict build-fuzz/seeds "${suite_dirs[@]}"
      ;;
    sound)
      build-fuzz/fuzz/quorvel_sound_fuzz_seeds build-fuzz/sound-seeds
      fuzz sound build-fuzz/fuzz/quorvel_sound_fuzzer build-fuzz/corpus-sound fuzz/sound.dict build-fuzz/sound-seeds
      ;;
    programs)
      fuzz programs build-fuzz/fuzz/quorvel_programs_fuzzer build-fuzz/corpus-programs fuzz/bmp.dict build-fuzz/seeds \
        "${suite_dirs[@]}"
      ;;
    *)
      echo "fuzz.sh: no fuzz target $target (library, sound, programs)" >&2
      exit 2
      ;;
  esac
done
