#!/usr/bin/env bash
# Makes the README's pictures: the bundled sample, the trace raster quorvel
# writes for it, the screen quorvel-scope simulates from that raster, and the
# screen of the beam a sound card draws from quorvel-audio's WAV of it, as PNG
# files under docs/. Needs ImageMagick's convert (for the PNG files only) and
# libsndfile (for quorvel-audio). The sound's screen is the default view of
# quorvel-scope --beam: 1/25 s from the start, as the eye sees it.
# Not run by the tests or CI; run it by hand after changing the sample or tools.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

command -v convert >/dev/null || { echo "make-docs-pictures: needs ImageMagick's convert" >&2; exit 1; }

cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j2 --target quorvel quorvel-scope quorvel-audio >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bin/quorvel" examples/logo.bmp "$work/raster.bmp" >/dev/null 2>&1
"$build/bin/quorvel-scope" "$work/raster.bmp" "$work/screen.bmp"
"$build/bin/quorvel-audio" --seconds 1 examples/logo.bmp "$work/logo.wav" >/dev/null
"$build/bin/quorvel-scope" --beam "$work/logo.wav" "$work/sound-screen.bmp" >/dev/null

# -strip keeps timestamps out, so an unchanged picture gives an unchanged file.
png() { convert "$1" -strip "${@:3}" "$2"; }
png examples/logo.bmp docs/sample.png
png "$work/raster.bmp" docs/sample-raster.png
# The screen is 256 x 256; doubled without smoothing it shows each beam
# position as a crisp 2 x 2 dot.
png "$work/screen.bmp" docs/sample-screen.png -scale 200%
# The sound's screen is 512 x 512 already.
png "$work/sound-screen.bmp" docs/sample-sound-screen.png

ls -l docs/sample.png docs/sample-raster.png docs/sample-screen.png docs/sample-sound-screen.png
