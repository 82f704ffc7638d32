#!/usr/bin/env bash
# Lip sync and sound start of a cast on loopback: every 1.5 s a flash on the
# screen (Xvfb) and a beep through an ordinary low-latency PulseAudio stream
# at the same instant; the reference receiver (in the same process) decodes
# both. Prints each pair's offset (sound arrival minus picture arrival), then
# on its last line: median and spread of the offsets, the drift between the
# first and the last third, the start gap (first sound packet against first
# picture packet), the packets after TEARDOWN, the sender's own sound delay
# (played into the sink -> RTP packet out, median and p95) and how long the
# audio thread took to end after the stop.
# Goals: |median| <= 45 ms, every pair within +-80 ms, start gap <= 150 ms,
# 0 packets after TEARDOWN, sound delay <= 30 ms, audio end <= 100 ms.
# Usage: bench/lip_sync.sh [BUILD_DIR] [SECONDS]   (default: build, 12)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-12}
if [ ! -x "$build/bin/lip_sync" ]; then
  cmake -S . -B "$build" -DVANTREL_BUILD_APP=OFF -DVANTREL_BUILD_BENCH=ON >/dev/null
  nice make -C "$build" -j2 lip_sync >/dev/null
fi
exec scripts/with-test-env "$build/bin/lip_sync" "$seconds" 2>/dev/null
