#!/usr/bin/env bash
# Builds in Release and prints every benchmark figure. The view figures need a display:
# they run under Xvfb with Mesa's software renderer.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
kelvra_ensure_packages
kelvra_build "$KELVRA_ROOT/build/bench" Release -DKELVRA_BUILD_TESTS=OFF -DKELVRA_BUILD_BENCH=ON

bin="$KELVRA_ROOT/build/bench/bin"
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
run_gui() { xvfb-run -a -s "-screen 0 1280x1024x24" "$@" 2> >(grep -v XDG_RUNTIME_DIR >&2); }

echo "== Relief view (577 x 577, Mesa software renderer)"
x11_view="$(run_gui "$bin/bench_view" "${KELVRA_BENCH_SECONDS:-10}")"
echo "$x11_view"
# On Wayland the view draws offscreen and paints the picture it reads back, rather than
# through a GL window of its own, so the same figures as a client of weston, and the
# auto-rotation's cost over that on X11.
echo "== Relief view on Wayland (weston, x11 backend on Xvfb)"
wayland_view="$("$KELVRA_ROOT/tests/support/with-weston.sh" "$bin/bench_view" \
  "${KELVRA_BENCH_SECONDS:-10}" 2> >(grep -v XDG_RUNTIME_DIR >&2))" || true
sed -e 's/^view\./view.wayland_/' -e 's/^inspect\./inspect.wayland_/' <<<"$wayland_view"
autorotate() { sed -n 's/^view\.autorotate_cpu_percent_of_one_core \([0-9.]*\).*/\1/p' <<<"$1"; }
if [ -n "$(autorotate "$wayland_view")" ] && [ -n "$(autorotate "$x11_view")" ]; then
  awk -v w="$(autorotate "$wayland_view")" -v x="$(autorotate "$x11_view")" \
    'BEGIN { printf "view.wayland_autorotate_over_x11 %.2f (target <= 1.5)\n", w / x }'
fi
echo "== Drawing the view: a QOpenGLWidget, composed with the window, against the product's GL window of its own"
run_gui "$bin/bench_direct" "${KELVRA_BENCH_DIRECT_SECONDS:-5}"
echo "== Movie playback"
run_gui "$bin/bench_movie"
echo "== Frame assembly"
"$bin/bench_assembly"
echo "== Live camera over a pseudo-terminal"
run_gui "$bin/bench_live"
echo "== Port watch (idle viewer with a frame shown, devices appearing)"
run_gui "$bin/bench_ports"
echo "== kelvra-frame on a series (1000 frames to PNG)"
QT_QPA_PLATFORM=offscreen "$bin/bench_frametool"
echo "== kelvra-capture from the unpaced simulator (${KELVRA_CAPTURE_LONG_FRAMES:-100000}-frame run for memory)"
capture="$("$bin/bench_capture" "${KELVRA_CAPTURE_LONG_FRAMES:-100000}")"
echo "$capture"
# The same recorder reading a network port: the simulator's pty served by ser2net on loopback.
echo "== kelvra-capture from the unpaced simulator behind ser2net on 127.0.0.1"
network="$("$bin/bench_network")"
echo "$network"
figure() { sed -n "s/^$1 \([0-9.]*\).*/\1/p" <<<"$2"; }
if [ -n "$(figure network.unpaced_fps "$network")" ] && [ -n "$(figure capture.unpaced_fps "$capture")" ]; then
  awk -v n="$(figure network.unpaced_fps "$network")" -v p="$(figure capture.unpaced_fps "$capture")" \
    'BEGIN { printf "network.over_pty %.2f (target >= 0.5)\n", n / p }'
fi
echo "== Floods on the line (${KELVRA_FLOOD_MB:-100} MiB each)"
run_gui "$bin/bench_flood"
