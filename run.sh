#!/usr/bin/env bash
# Starts the viewer with the simulated camera attached as the first free COMn.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
kelvra_ensure_packages
kelvra_build "$KELVRA_ROOT/build/release" Release -DKELVRA_BUILD_TESTS=OFF -DKELVRA_BUILD_BENCH=OFF

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: run the viewer under Xvfb with  xvfb-run -a -s '-screen 0 1024x900x24' ./run.sh" >&2
  exit 1
fi

bin="$KELVRA_ROOT/build/release/bin"
if [ -x "$bin/kelvra-camsim" ]; then
  # The simulator takes the first port name without a link: a link of the user's own
  # (COM1 -> /dev/ttyUSB0) is never touched.
  config="${XDG_CONFIG_HOME:-}"
  case "$config" in /*) ;; *) config="$HOME/.config" ;; esac
  port=""
  for n in 1 2 3 4; do
    if [ ! -e "$config/kelvra23/ports/COM$n" ] && [ ! -L "$config/kelvra23/ports/COM$n" ]; then
      port="COM$n"
      break
    fi
  done
  if [ -n "$port" ]; then
    "$bin/kelvra-camsim" --port "$port" >/dev/null &
    sim=$!
    trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true' EXIT
    echo "The simulated camera is on $port: pick $port in the viewer's port list, then click Open Port and Start Camera."
  else
    echo "COM1 to COM4 all have links of their own, so the simulated camera was not started." >&2
  fi
fi
"$bin/kelvra23" "$@"
