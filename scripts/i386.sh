#!/usr/bin/env bash
# 32-bit check: cross-builds GoogleTest (from the sources Debian's
# libgtest-dev ships in /usr/src/googletest), the library and its test
# programs for i686, where size_t and pointers are 32 bits, and runs the
# library's CTest suite under qemu-i386.
# The corpus is read from $QUORVEL_BMPSUITE_DIR (default ../shared/bmpsuite
# beside the checkout) when it is there.
# Installs nothing: needs g++-i686-linux-gnu and qemu-user (scripts/test.sh
# installs them). Exits non-zero when a test fails.
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "$0")/common.sh"
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
toolchain=$PWD/cmake/i686-toolchain.cmake
googletest_sources=/usr/src/googletest
out=$PWD/build-i386

lacking=$(needs i386)
if [ -n "$lacking" ]; then
  echo "i386.sh: $lacking" >&2
  exit 1
fi

echo "== GoogleTest for i686"
cmake -S "$googletest_sources" -B "$out/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
  -DCMAKE_INSTALL_PREFIX="$out/googletest-install" >/dev/null
cmake --build "$out/googletest" -j "$jobs" >/dev/null
cmake --install "$out/googletest" >/dev/null
gtest_config=$(dirname "$(find "$out/googletest-install" -name GTestConfig.cmake | head -n 1)")

echo "== the library and its tests for i686"
# The tools, the install check and the byte-order driver are left out: what
# runs here is the library's own suite.
cmake -S . -B "$out/project" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_TOOLS=OFF -DQUORVEL_INSTALL=OFF \
  -DQUORVEL_BUILD_BYTE_ORDER_CHECK=OFF -DGTest_DIR="$gtest_config" \
  -DQUORVEL_BMPSUITE_DIR="$QUORVEL_BMPSUITE_DIR" >/dev/null
cmake --build "$out/project" -j "$jobs"

echo "== the suite under qemu-i386"
# The peer tests run the programs they test from a native interpreter, which
# cannot start an i686 program without qemu.
ctest --test-dir "$out/project" --output-on-failure -j "$jobs" --exclude-regex '^peer\.'
echo "i386 check passed"
