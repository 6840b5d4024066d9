# shellcheck shell=bash
# Sourced by the test scripts: the corpus location, the Debian packages each
# part of the run needs (scripts/debian-packages.txt), and whether the
# programs it runs are here.

# The public BMP corpus (folders g, q, b); optional. Made absolute here, so
# that a relative path means the same before and after a script's cd.
QUORVEL_BMPSUITE_DIR=$(realpath -m -- "${QUORVEL_BMPSUITE_DIR:-$(dirname "${BASH_SOURCE[0]}")/../../shared/bmpsuite}")
export QUORVEL_BMPSUITE_DIR

quorvel_package_list=$(dirname "${BASH_SOURCE[0]}")/debian-packages.txt

# packages [PART...]: the packages the parts named need, all of them without one.
# A package that several parts need names them all on its line.
packages() {
  awk -v parts=" $* " '
    !/^#/ && NF {
      wanted = parts == "  "
      for (field = 2; field <= NF; field++) if (index(parts, " " $field " ")) wanted = 1
      if (wanted) print $1
    }' "$quorvel_package_list" | xargs
}

# missing_packages: those of the list that dpkg does not have installed.
missing_packages() {
  local package missing=()
  for package in $(packages); do
    [[ $(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null) == ii* ]] || missing+=("$package")
  done
  echo "${missing[*]}"
}

# The interpreter and the ImageMagick program the peer tests' CMake file finds:
# Debian's own first.
peer_python() { command -v /usr/bin/python3 || command -v python3 || true; }
peer_imagemagick() {
  command -v /usr/bin/magick || command -v /usr/bin/convert || command -v magick || command -v convert || true
}

# Whether clang++ can link a libFuzzer target (libclang-rt-*-dev brings the runtime).
links_fuzzer() {
  command -v clang++ >/dev/null || return 1
  local probe status=0
  probe=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$probe/probe.cpp"
  clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 || status=1
  rm -rf "$probe"
  return "$status"
}

# missing_tools PART: what PART needs and does not find, comma-separated;
# nothing when all is here.
missing_tools() {
  local missing=() program
  case $1 in
    build)
      for program in cmake make; do command -v "$program" >/dev/null || missing+=("$program"); done
      command -v c++ >/dev/null || command -v g++ >/dev/null || missing+=("a C++ compiler")
      ;;
    peers)
      local python
      python=$(peer_python)
      [ -n "$python" ] && "$python" -c 'import PIL.Image' 2>/dev/null || missing+=("Pillow")
      [ -n "$(peer_imagemagick)" ] || missing+=("ImageMagick")
      ;;
    bigendian)
      for program in s390x-linux-gnu-g++ qemu-s390x; do command -v "$program" >/dev/null || missing+=("$program"); done
      ;;
    i386)
      for program in i686-linux-gnu-g++ qemu-i386; do command -v "$program" >/dev/null || missing+=("$program"); done
      [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=("GoogleTest's sources")
      ;;
    fuzzing)
      if ! command -v clang++ >/dev/null; then missing+=("clang++")
      elif ! links_fuzzer; then missing+=("libFuzzer's runtime"); fi
      ;;
    memcheck)
      command -v valgrind >/dev/null || missing+=("valgrind")
      ;;
    display)
      for program in Xvfb feh xwd xrandr; do command -v "$program" >/dev/null || missing+=("$program"); done
      ;;
  esac
  local joined
  joined=$(IFS=,; echo "${missing[*]}")
  echo "${joined//,/, }"
}

# needs PART: one sentence on what PART lacks and how to install it; nothing
# when all is here.
needs() {
  local missing
  missing=$(missing_tools "$1")
  [ -z "$missing" ] || echo "needs $missing (Debian: apt-get install $(packages "$1"))"
}
