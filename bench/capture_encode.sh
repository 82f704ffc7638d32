#!/usr/bin/env bash
# CPU time per frame of our capture->scale->encode path at 1920x1080 against
# the ffmpeg command line (x11grab -> libx264, same preset, tune, bit rate) on
# the same Xvfb screen. Prints name=value pairs on the last line, ratio first.
# Usage: bench/capture_encode.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -x "$build/bin/capture_encode" ]; then
  cmake -S . -B "$build" -DVANTREL_BUILD_APP=OFF >/dev/null
  nice make -C "$build" -j2 capture_encode >/dev/null
fi
exec scripts/with-test-env "$build/bin/capture_encode"
