#!/usr/bin/env bash
# End-to-end mirroring latency at 1920x1080 on loopback: a frame counter drawn
# on the screen (Xvfb) -> capture -> x264 -> packets -> reference receiver ->
# FFmpeg decode -> counter read back. Median and 95th percentile over 300
# changes; goal: median under 50 ms. Last line: name=value pairs, ratio first.
# Usage: bench/mirror_latency.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -x "$build/bin/mirror_latency" ]; then
  cmake -S . -B "$build" -DVANTREL_BUILD_APP=OFF -DVANTREL_BUILD_BENCH=ON >/dev/null
  nice make -C "$build" -j2 mirror_latency >/dev/null
fi
exec scripts/with-test-env "$build/bin/mirror_latency" 2>/dev/null
