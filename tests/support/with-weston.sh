#!/usr/bin/env bash
# with-weston.sh COMMAND [ARGS...]
# Runs COMMAND as a Wayland client of a weston compositor of its own, as a user's Wayland
# desktop would run the viewer: a 1366 x 768 output with a 32-pixel panel at the top, at the
# scale KELVRA_WESTON_SCALE (1 or 2; at 2 the output has 2732 x 1536 pixels). Weston
# runs as a window (its x11 backend) on a private Xvfb, so what it shows can be read from that
# X screen: COMMAND gets KELVRA_SCREEN_DISPLAY (the X display to read with xwd and to drive
# with xdotool), WAYLAND_DISPLAY, XDG_RUNTIME_DIR (private, mode 0700) and
# QT_QPA_PLATFORM=wayland, KELVRA_WESTON_SCALE, and no DISPLAY. Exits with COMMAND's status; 77 (skipped) when the
# compositor cannot be started.
set -uo pipefail
source "$(dirname "$0")/private-xvfb.sh"

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
for tool in Xvfb weston xwd xdotool; do
  command -v "$tool" >/dev/null || { echo "with-weston: $tool is missing" >&2; exit 77; }
done

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kelvra-weston.XXXXXX")"
chmod 700 "$scratch"
xvfb_pid="" weston_pid=""
finish() {
  # Only the processes started here, by their ids.
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap finish EXIT

# wait_for WHAT TEST...: polls TEST for up to 20 s, ten times what it takes.
wait_for() {
  local what="$1" i
  shift
  for ((i = 0; i < 200; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  echo "with-weston: $what did not come up in 20 s" >&2
  for log in "$scratch"/*.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  return 1
}

scale="${KELVRA_WESTON_SCALE:-1}"
case "$scale" in 1 | 2) ;; *) echo "with-weston: KELVRA_WESTON_SCALE must be 1 or 2" >&2; exit 2 ;; esac
start_private_xvfb "$((1400 * scale))x$((900 * scale))x24" "$scratch" || exit 77
screen="$xvfb_display"

cat >"$scratch/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
panel-position=top
background-color=0xff102040
INI
socket="kelvra-$$"
runtime="$scratch/runtime"
mkdir -m 700 "$runtime"
DISPLAY="$screen" XDG_RUNTIME_DIR="$runtime" weston --backend=x11-backend.so --width=1366 \
  --height=768 --scale="$scale" --socket="$socket" --idle-time=0 --config="$scratch/weston.ini" \
  >"$scratch/weston.log" 2>&1 &
weston_pid=$!
wait_for "weston" test -S "$runtime/$socket" || exit 77
# Weston's x11 backend moves its pointer by the X pointer's relative moves, and it sometimes
# starts with its pointer in the output's top-left corner, out of step with the X pointer for
# good. An entry into its window, now that it is up, places its pointer where the X pointer is
# (Xvfb's screen is larger than weston's window).
DISPLAY="$screen" xdotool mousemove $((1400 * scale - 1)) $((900 * scale - 1)) sleep 0.2 \
  mousemove $((700 * scale)) $((450 * scale)) >/dev/null 2>&1

status=0
env -u DISPLAY KELVRA_SCREEN_DISPLAY="$screen" KELVRA_WESTON_SCALE="$scale" WAYLAND_DISPLAY="$socket" \
  XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=wayland "$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- weston's log" >&2
  tail -n 30 "$scratch/weston.log" >&2
fi
exit "$status"
