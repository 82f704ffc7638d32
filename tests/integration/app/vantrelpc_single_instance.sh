#!/usr/bin/env bash
# vantrelpc end to end: the first start shows the first-run guide, and
# closing it stores "splash" = 0 before the main window comes; the start-up logs
# which online services are on (none here) and records no usage events; a
# second start brings the running instance's window back (from minimised) and
# ends without a window of its own; a SIGTERM then ends the first through its
# exit sequence. On a display (scripts/with-test-env) the windows are checked
# through the X server; without one the program runs offscreen, the help pages
# (the guide) are switched off beforehand and only the process side is checked.
# Usage: vantrelpc_single_instance.sh PATH/TO/vantrelpc
set -euo pipefail
program=$1

work=$(mktemp -d /tmp/vantrelpc-test.XXXXXX)
first=""
cleanup() {
  if [ -n "$first" ] && kill -0 "$first" 2>/dev/null; then kill -KILL "$first" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  # A program that hangs says where: its output and every thread's stack.
  if [ -n "$first" ] && kill -0 "$first" 2>/dev/null; then
    echo "--- first instance output" >&2; cat "$work/first.out" >&2 || true
    echo "--- program log" >&2; cat "$work"/data/Log/*.log >&2 || true
    if command -v gdb >/dev/null; then
      echo "--- first instance stacks" >&2
      gdb -p "$first" -batch -ex "thread apply all bt 30" 2>/dev/null | grep -E '^(Thread|#)' >&2 || true
    fi
  fi
  exit 1
}

mkdir -p -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" VANTREL_DATA_DIR="$work/data"
unset VANTREL_UPDATE_HOST VANTREL_ANALYTICS_URL VANTREL_FEEDBACK_HOST
settings="$XDG_CONFIG_HOME/vantrel/registry/Software/vantrel.reg"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  export QT_QPA_PLATFORM=xcb
  on_display=1
else
  export QT_QPA_PLATFORM=offscreen
  on_display=0
fi

log_count() { cat "$work"/data/Log/*.log 2>/dev/null | grep -c "$1" || true; }
log_has() { [ "$(log_count "$1")" = "$2" ]; }  # log_has TEXT COUNT, evaluated at each try
wait_for() {  # wait_for DESCRIPTION COMMAND...: up to 60 s
  local what=$1; shift
  for _ in $(seq 1 600); do "$@" && return 0; sleep 0.1; done
  fail "timed out waiting for $what"
}
hidden() { xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
shown() { ! hidden && xwininfo -id "$window" | grep -q IsViewable; }
socket_ready() { [ -S "$XDG_RUNTIME_DIR/vantrelpc-$(id -u)" ]; }

if [ "$on_display" = 0 ]; then
  # Offscreen nobody could close the guide.
  mkdir -p "$(dirname "$settings")"
  echo "splash=dword:00000000" >"$settings"
fi

"$program" >"$work/first.out" 2>&1 &
first=$!
wait_for "the first instance's socket" socket_ready

if [ "$on_display" = 1 ]; then
  find_help() { help=$(xdotool search --all --onlyvisible --pid "$first" --name '新手指引' 2>/dev/null | head -n 1); [ -n "$help" ]; }
  wait_for "the first-run guide" find_help
  [ "$(log_count '] OnInitDialog')" = 0 ] || fail "the main window came before the guide closed"
  # Esc on the focused guide closes it.
  xdotool windowactivate --sync "$help" key Escape
  wait_for "the guide to close" sh -c "! xdotool search --all --onlyvisible --pid $first --name '新手指引' >/dev/null 2>&1"
  grep -qx "splash=dword:00000000" "$settings" || fail "closing the guide did not store splash = 0"
fi
wait_for "the first instance's log line" log_has '] OnInitDialog' 1
[ "$(log_count '] services: update off, analytics off, feedback off')" = 1 ] || fail "no services line in the log"

if [ "$on_display" = 1 ]; then
  find_window() { window=$(xdotool search --pid "$first" --name 'Qinlu' 2>/dev/null | head -n 1); [ -n "$window" ]; }
  wait_for "the main window" find_window
  wait_for "the main window to map" shown
  xdotool windowminimize "$window"
  wait_for "the window to minimise" hidden
fi

timeout 60 "$program" >"$work/second.out" 2>&1 || fail "second start ended with $?"
[ "$(log_count '] OnInitDialog')" = 1 ] || fail "second start built a main window"
kill -0 "$first" 2>/dev/null || fail "the first instance ended"

if [ "$on_display" = 1 ]; then
  wait_for "the window to come back" shown
  # Only the first instance has a window.
  [ "$(xdotool search --name 'Qinlu' 2>/dev/null | wc -l)" -ge 1 ] || fail "window lost"
fi

kill -TERM "$first"
status=0
wait "$first" || status=$?
first=""
[ "$status" = 0 ] || fail "first instance ended with $status after SIGTERM"
[ "$(log_count '] ~CvantrelDlg')" = 1 ] || fail "no teardown line in the log"
[ ! -e "$XDG_RUNTIME_DIR/vantrelpc-$(id -u)" ] || fail "socket left behind"
[ ! -e "$work/data/ReportTmp.rem" ] || fail "usage events recorded with no collector configured"
echo "PASS (display=$on_display)"
