#!/usr/bin/env bash
# Big-endian check: builds the library and its byte-order driver natively and
# for s390x (cross compiler, run under qemu-s390x), then
#   - runs the driver's own checks on each host, each told which byte order to expect;
#   - has both hosts write the same pictures and compares the files byte for byte;
#   - has both hosts load the files written on this host, crafted 16-bit files
#     and sample files of the public corpus, and compares what they read.
# The corpus is read from $QUORVEL_BMPSUITE_DIR (default ../shared/bmpsuite
# beside the checkout) when it is there.
# Installs nothing: needs g++-s390x-linux-gnu and qemu-user (scripts/test.sh
# installs them). Exits non-zero on any difference.
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "$0")/common.sh"
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
sysroot=/usr/s390x-linux-gnu

lacking=$(needs bigendian)
if [ -n "$lacking" ]; then
  echo "bigendian.sh: $lacking" >&2
  exit 1
fi

cmake -S . -B build-s390x/native -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_TOOLS=OFF >/dev/null
cmake --build build-s390x/native -j "$jobs" --target vellumar_byte_order_check
cmake -S . -B build-s390x/target -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/s390x-toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_TOOLS=OFF >/dev/null
cmake --build build-s390x/target -j "$jobs" --target vellumar_byte_order_check

native() { build-s390x/native/tests/bigendian/vellumar_byte_order_check "$@"; }
s390x() { qemu-s390x -L "$sysroot" build-s390x/target/tests/bigendian/vellumar_byte_order_check "$@"; }

out=build-s390x/compare
rm -rf "$out"
mkdir -p "$out"

echo "== checks on each host"
native check "$out/check-native" --host little
s390x check "$out/check-s390x" --host big

echo "== files written on each host"
native write "$out/written-native"
s390x write "$out/written-s390x"
diff <(cd "$out/written-native" && ls) <(cd "$out/written-s390x" && ls)
for file in "$out"/written-native/*.bmp; do
  cmp "$file" "$out/written-s390x/$(basename "$file")"
done
echo "identical: $(cd "$out/written-native" && echo *.bmp)"

echo "== files read on each host"
inputs=("$out"/written-native/*.bmp)
corpus=$QUORVEL_BMPSUITE_DIR/g
if [ -d "$corpus" ]; then
  for name in pal1 pal4 pal8 pal8v5 pal8w125 rgb16 rgb16-565 rgb16bfdef rgb24 rgb32 pal4rle pal8os2 rgb32bf; do
    inputs+=("$corpus/$name.bmp")
  done
else
  echo "($corpus not found: reading only the files written here)"
fi
native dump "${inputs[@]}" >"$out/read-native.txt"
s390x dump "${inputs[@]}" >"$out/read-s390x.txt"
diff -u "$out/read-native.txt" "$out/read-s390x.txt"
echo "same pixels from ${#inputs[@]} files"
echo "big-endian check passed"
