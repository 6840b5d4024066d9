#!/usr/bin/env bash
# Builds and runs every test, in these parts:
#   build        the normal build, tests and benchmarks included (the
#                benchmarks are built, so that they keep building, not run)
#   tests        its CTest suite, the peer tests aside
#   peer tests   files checked against Pillow and ImageMagick
#   sanitizers   the whole suite again under AddressSanitizer and
#                UndefinedBehaviorSanitizer
#   big-endian   the library cross-built for s390x, run under qemu and
#                compared with this host
#   i386         the library and its tests cross-built for i686, a 32-bit
#                host, and run under qemu
#   fuzzing      two minutes of libFuzzer (QUORVEL_FUZZ_SECONDS): the library,
#                the sound reader and the programs' input paths
#   memcheck     the normal build's test programs under valgrind, last so
#                that it also replays what the fuzzing run kept
# First it installs the Debian packages of scripts/debian-packages.txt that
# are missing, as root or through sudo -n; when it can do neither it prints
# the apt-get line and stops. QUORVEL_NO_INSTALL=1 installs nothing.
# A part whose programs are missing is skipped, with what to install; a
# failing part does not stop the others. The run ends with one line per part
# and "N passed, N failed", and exits non-zero when a part failed.
# The BMP corpus is read from QUORVEL_BMPSUITE_DIR (default ../shared/bmpsuite
# beside the checkout) when it is there.
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "$0")/common.sh"
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
started=$SECONDS

install_missing_packages() {
  [ "${QUORVEL_NO_INSTALL:-}" = 1 ] && return 0
  # Elsewhere than on Debian the checks below say what is missing.
  command -v dpkg-query >/dev/null && command -v apt-get >/dev/null || return 0
  local missing
  missing=$(missing_packages)
  [ -n "$missing" ] || return 0

  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      as_root=(sudo -n)
    else
      {
        echo "test.sh: these Debian packages are missing: $missing"
        echo "Install them as root, then run it again (or run it with QUORVEL_NO_INSTALL=1 to skip what needs them):"
        echo "  apt-get install -y --no-install-recommends $missing"
      } >&2
      exit 1
    fi
  fi
  echo "== Installing $missing"
  local apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
  "${apt[@]}" update -q || echo "apt-get update failed; installing from the package lists at hand"
  # One package that cannot be had keeps none of the others out.
  # shellcheck disable=SC2086
  if ! "${apt[@]}" install -y -q --no-install-recommends $missing; then
    local package
    for package in $missing; do
      "${apt[@]}" install -y -q --no-install-recommends "$package" || echo "could not install $package"
    done
  fi
}

install_missing_packages

lacking=$(needs build)
if [ -n "$lacking" ]; then
  echo "test.sh: cannot build: $lacking" >&2
  exit 1
fi

# Each part's reason to be skipped, said once now and again in the summary.
declare -A skip=()
for key in peers display bigendian i386 fuzzing memcheck; do
  skip[$key]=$(needs "$key")
done
[ -z "${skip[peers]}" ] || echo "Skipping the peer tests: it ${skip[peers]}."
[ -z "${skip[display]}" ] || echo "The display test will skip itself: it ${skip[display]}."
[ -z "${skip[bigendian]}" ] || echo "Skipping the big-endian check: it ${skip[bigendian]}."
[ -z "${skip[i386]}" ] || echo "Skipping the i386 check: it ${skip[i386]}."
[ -z "${skip[fuzzing]}" ] || echo "Skipping the fuzzing run: it ${skip[fuzzing]}."
[ -z "${skip[memcheck]}" ] || echo "Skipping memcheck: it ${skip[memcheck]}."

summary=()
passed=0
failed=0

duration() {
  if [ "$1" -ge 60 ]; then echo "$(($1 / 60)) min $(($1 % 60)) s"; else echo "$1 s"; fi
}

# run NAME COMMAND...: runs one part in a subshell of its own, where a
# failing command ends the part and nothing else; its exit status is left in
# $status. Never called as a condition: bash would ignore set -e inside.
run() {
  local name=$1 start=$SECONDS
  shift
  echo
  echo "== $name"
  set +e
  (set -e; "$@")
  status=$?
  set -e
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    summary+=("$(printf '%-12s passed (%s)' "$name" "$(duration $((SECONDS - start)))")")
  else
    failed=$((failed + 1))
    summary+=("$(printf '%-12s FAILED (%s, exit status %d)' "$name" "$(duration $((SECONDS - start)))" "$status")")
  fi
}

skipped() {
  echo
  echo "== $1: skipped, $2"
  summary+=("$(printf '%-12s skipped: %s' "$1" "$2")")
}

# part KEY NAME COMMAND...: runs the part unless it has a reason to be skipped.
part() {
  local key=$1 name=$2
  shift 2
  if [ -n "${skip[$key]:-}" ]; then skipped "$name" "${skip[$key]}"; else run "$name" "$@"; fi
}

configure() {
  cmake -S . -B "$1" -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BMPSUITE_DIR="$QUORVEL_BMPSUITE_DIR" "${@:2}"
}

build() {
  configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_BENCH=ON
  cmake --build build -j "$jobs"
}

tests() { ctest --test-dir build --output-on-failure -j "$jobs" --exclude-regex '^peer\.'; }

peer_tests() { ctest --test-dir build --output-on-failure -j "$jobs" --tests-regex '^peer\.' --no-tests=error; }

sanitizers() {
  configure build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON
  cmake --build build-sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
}

# A failed part is in the summary and the run goes on; what needs the
# normal build is skipped without it.
run build build
if [ "$status" -ne 0 ]; then
  for key in tests peers memcheck; do skip[$key]=${skip[$key]:-the build failed}; done
fi
part tests tests tests
# The display test runs inside the tests part and skips itself without its programs.
[ -z "${skip[display]}" ] || skipped "display test" "${skip[display]}"
part peers "peer tests" peer_tests
part sanitizers sanitizers sanitizers
part bigendian big-endian bash scripts/bigendian.sh
part i386 i386 bash scripts/i386.sh
part fuzzing fuzzing bash scripts/fuzz.sh
part memcheck memcheck bash scripts/memcheck.sh build

echo
echo "== Summary ($(duration $((SECONDS - started))))"
printf '%s\n' "${summary[@]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
