#!/usr/bin/env bash
# Casting one window: tarnelcast mirror --window sends that window's content
# (white) and not the rest of the screen (black), and forgets the window after.
# A window made smaller during the cast keeps its picture flowing.
# Usage: tarnelcast_window_cast.sh BIN_DIR
set -euo pipefail
bin=$1
[ -n "${DISPLAY:-}" ] || { echo "SKIP: needs an X server (scripts/with-test-env)"; exit 0; }
work=$(mktemp -d /tmp/window-cast.XXXXXX)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"

xsetroot -solid black
mkfifo "$work/hold"
"$bin/test_window_app" "Cast me" <"$work/hold" >"$work/ids" &
pids+=($!)
exec 3>"$work/hold"   # keeps the window open until the test ends
for _ in $(seq 1 100); do [ -s "$work/ids" ] && break; sleep 0.1; done
window=$(head -n1 "$work/ids")
[ -n "$window" ] || { echo "FAIL: no window"; exit 1; }
for _ in $(seq 1 100); do xwininfo -id "$window" 2>/dev/null | grep -q IsViewable && break; sleep 0.1; done

# start_receiver NAME: a reference receiver writing to $work/NAME; sets
# receiver (its pid), raop and airplay (its ports).
start_receiver() {
  "$bin/tarnel-receiver" --no-announce --out "$work/$1" >"$work/$1.log" 2>&1 &
  receiver=$!
  pids+=("$receiver")
  for _ in $(seq 1 100); do grep -q '"event":"ready"' "$work/$1.log" && break; sleep 0.1; done
  local ready
  ready=$(grep -m1 '"event":"ready"' "$work/$1.log")
  raop=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["raop"])' "$ready")
  airplay=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["airplay"])' "$ready")
}

start_receiver out

"$bin/tarnelcast" mirror 127.0.0.1 --raop "$raop" --airplay "$airplay" --window "$window" --seconds 3
kill -TERM "$receiver"; wait "$receiver" || true

python3 - "$work/out/summary.json" <<'PY'
import json, sys
m = json.load(open(sys.argv[1]))["mirror"]
assert m["frames_decoded"] > 0, m
mean = m["last_frame_mean_rgb"]
assert all(c > 200 for c in mean), f"expected the white window only, got mean {mean}"
print("window content received:", m["frames_decoded"], "frames, mean", mean)
PY
if grep -q hwnd_to_track "$XDG_CONFIG_HOME"/vantrel/registry/Software/screen-capture-recorder.reg 2>/dev/null; then
  echo "FAIL: the tracked window was left in the capture settings"; exit 1
fi

# Shrunk during the cast: the grab follows the new size, so the picture keeps
# flowing until the end instead of freezing at the shrink.
start_receiver out2
"$bin/tarnelcast" mirror 127.0.0.1 --raop "$raop" --airplay "$airplay" --window "$window" --seconds 6 &
cast=$!
sleep 2
xdotool windowsize "$window" 160 120
wait "$cast"
kill -TERM "$receiver"; wait "$receiver" || true
python3 - "$work/out2/summary.json" <<'PY'
import json, sys
m = json.load(open(sys.argv[1]))["mirror"]
assert m["video_seconds"] > 4.5, f"the picture stopped after {m['video_seconds']:.1f} s of a 6 s cast"
assert all(c > 200 for c in m["last_frame_mean_rgb"]), f"expected the white window only, got {m['last_frame_mean_rgb']}"
print("shrunk window still cast:", m["frames_decoded"], "frames over", round(m["video_seconds"], 1), "s")
PY

"$bin/tarnelcast" mirror 127.0.0.1 --raop 1 --airplay 1 --window nonsense 2>/dev/null && { echo "FAIL: bad id accepted"; exit 1; }
echo PASS
