#!/usr/bin/env bash
# with-xvfb.sh COMMAND [ARGS...]
# Runs COMMAND on an X server of its own (Xvfb, 1280 x 1024). For tests that count how often
# the view draws: on the display the whole suite shares, other tests' windows come and go over
# theirs and expose it. Exits with COMMAND's status, or 1 when Xvfb cannot be started.
set -uo pipefail
source "$(dirname "$0")/private-xvfb.sh"

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "with-xvfb: Xvfb is missing" >&2; exit 1; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kelvra-xvfb.XXXXXX")"
xvfb_pid=""
finish() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap finish EXIT

start_private_xvfb 1280x1024x24 "$scratch" || exit 1

status=0
DISPLAY="$xvfb_display" "$@" || status=$?
exit "$status"
