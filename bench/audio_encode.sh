#!/usr/bin/env bash
# Audio path benchmark. Runs on its own (builds nothing; needs the build with
# benchmarks: build/bin/audio_encode_bench), under a minute:
#  1. AAC-ELD encode cost per second of sound: the library's path against a
#     plain FDK AAC loop with the same settings on the same 20 s input. Debian's
#     ffmpeg has no libfdk_aac encoder, so "ffmpeg -c:a libfdk_aac -profile:a
#     aac_eld" cannot run here; the plain loop is what that encoder does. The
#     ffmpeg CLI's native AAC-LC encoder on the same input is shown for scale.
#  2. The audio packet rate of a cast over PulseAudio to the reference receiver
#     on loopback, against 44100/480 = 91.875 packets per second.
# Last line: name=value pairs, ratios first.
# Usage: bench/audio_encode.sh [BUILD_DIR] [RATE_SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rate_seconds=${2:-40}
bench="$build/bin/audio_encode_bench"
[ -x "$bench" ] || { echo "audio_encode: $bench missing (configure with -DVANTREL_BUILD_BENCH=ON)" >&2; exit 1; }

work=$(mktemp -d /tmp/audio-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
seconds=20
# Music-like input: a chord over pink noise.
ffmpeg -nostdin -loglevel error -filter_complex \
  "sine=frequency=220:duration=$seconds[a];sine=frequency=277:duration=$seconds[b];sine=frequency=330:duration=$seconds[c];anoisesrc=color=pink:amplitude=0.1:duration=$seconds[n];[a][b][c][n]amix=inputs=4" \
  -ar 44100 -ac 2 -f s16le "$work/input.pcm"

encode=$("$bench" encode "$work/input.pcm" "$seconds")
echo "$encode"
ours=$(sed -E 's/.*ours_ms_per_s=([0-9.]+).*/\1/' <<<"$encode")
plain=$(sed -E 's/.*plain_fdk_ms_per_s=([0-9.]+).*/\1/' <<<"$encode")

# ffmpeg's native AAC encoder on the same input, CPU time of the process.
TIMEFORMAT='%U %S'
cpu=$( { time ffmpeg -nostdin -loglevel error -f s16le -ar 44100 -ac 2 -i "$work/input.pcm" -c:a aac -b:a 128k \
          -f null - ; } 2>&1 | tail -1)
ffmpeg_ms=$(awk -v u="${cpu% *}" -v s="${cpu#* }" -v d="$seconds" 'BEGIN { printf "%.3f", (u + s) * 1000 / d }')
echo "ffmpeg native aac: ${ffmpeg_ms} ms CPU per second of sound"

rate_line=$(scripts/with-test-env "$bench" rate "$rate_seconds" | tail -1)
echo "$rate_line"
rate=$(sed -E 's/.*packet_rate=([0-9.]+).*/\1/' <<<"$rate_line")

awk -v ours="$ours" -v plain="$plain" -v ff="$ffmpeg_ms" -v rate="$rate" -v rs="$rate_seconds" 'BEGIN {
  dev = (rate - 91.875) / 91.875 * 100; if (dev < 0) dev = -dev
  printf "encode_cost_ratio_vs_plain_fdk=%.3f encode_cost_ratio_vs_ffmpeg_native_aac=%.3f packet_rate_deviation_pct=%.4f ours_ms_per_s=%.3f plain_fdk_ms_per_s=%.3f ffmpeg_native_aac_ms_per_s=%.3f packet_rate=%.4f rate_seconds=%d\n",
    ours / plain, ours / ff, dev, ours, plain, ff, rate, rs }'
