#!/usr/bin/env bash
# Paint cost of the skinned main window (builds nothing; needs
# build/bin/ui_paint_bench): a hover repaint and a full repaint in CPU
# milliseconds per paint, and how many back buffers a hover change redraws.
# Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
# Last line: name=value pairs, ratios first.
# Usage: bench/ui_paint.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bench="$build/bin/ui_paint_bench"
[ -x "$bench" ] || { echo "ui_paint: $bench missing (configure with -DVANTREL_BUILD_BENCH=ON)" >&2; exit 1; }
"$bench" 2> >(grep -vE "XDG_RUNTIME_DIR|does not support raise" >&2)
