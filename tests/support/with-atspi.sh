#!/usr/bin/env bash
# with-atspi.sh COMMAND [ARGS...]
# Runs COMMAND as a screen reader's desktop would see it: in a D-Bus session of its own
# (dbus-run-session) with at-spi2-core's accessibility bus and registry started, as a desktop
# session starts them, on an X server of its own (with-xvfb.sh), and with Qt's bridge to that
# bus switched on. COMMAND reads the bus with python3-pyatspi (support/atspi-probe.py). Exits
# with COMMAND's status, or 1 when something the bus needs is missing (./test.sh installs it).
set -uo pipefail
here="$(dirname "$0")"

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

if [ -z "${KELVRA_ATSPI_SESSION:-}" ]; then
  missing=()
  command -v dbus-run-session >/dev/null || missing+=(dbus-daemon)
  [ -f /usr/share/dbus-1/services/org.a11y.Bus.service ] || missing+=(at-spi2-core)
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing+=(python3-pyatspi)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "with-atspi: missing ${missing[*]}" >&2
    exit 1
  fi
  # The session bus, and with it the accessibility bus and its registry, end with COMMAND.
  exec dbus-run-session -- env KELVRA_ATSPI_SESSION=1 bash "$0" "$@"
fi

# Inside the session. Qt's bridge waits for the accessibility bus to appear on the session
# bus, which starts it only on a first request: the one a desktop session makes at login.
/usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0)' || {
  echo "with-atspi: the accessibility bus did not start" >&2
  exit 1
}
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
exec bash "$here/with-xvfb.sh" "$@"
