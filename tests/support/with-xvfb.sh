#!/usr/bin/env bash
# with-xvfb.sh COMMAND [ARGS...]
# Runs COMMAND on an X server of its own (Xvfb, 1280 x 1024). For tests that count how often
# the view draws: on the display the whole suite shares, other tests' windows come and go over
# theirs and expose it. Exits with COMMAND's status, or 1 when Xvfb cannot be started.
set -uo pipefail

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "with-xvfb: Xvfb is missing" >&2; exit 1; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kelvra-xvfb.XXXXXX")"
xvfb_pid=""
finish() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap finish EXIT

# A free display number, chosen by the server itself; up to 20 s, ten times what it takes.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" \
  >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
for ((i = 0; i < 200; i++)); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
  echo "with-xvfb: Xvfb did not come up in 20 s" >&2
  tail -n 20 "$scratch/xvfb.log" >&2
  exit 1
fi

status=0
DISPLAY=":$(head -n1 "$scratch/display")" "$@" || status=$?
exit "$status"
