#!/usr/bin/env bash
# Builds and runs the whole test suite under Xvfb with Mesa's software renderer (the tests
# labelled wayland as clients of a weston compositor of their own), then builds and runs it
# again with AddressSanitizer and UndefinedBehaviorSanitizer. Builds the fuzz targets too.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
kelvra_ensure_packages
kelvra_build "$KELVRA_ROOT/build/test" RelWithDebInfo
# The fuzz targets as ./fuzz.sh builds them, with clang: one that no longer builds against the
# code it tests fails here. The corpus they were fuzzed with replays in both halves below.
kelvra_build_fuzzers "$KELVRA_ROOT/build/fuzz"

export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
# A UTF-8 locale, as every desktop session has. Without one (a bare root shell, a container)
# Qt 6.8 switches to C.UTF-8 by itself but says so on the standard error of every program,
# which the tests read.
if [ -z "${LC_ALL:-}" ] && [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  export LANG=C.UTF-8
fi
cd "$KELVRA_ROOT/build/test"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 300 -j "$(nproc)"

# The same suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer: any report,
# a leak included, fails the test that caused it.
kelvra_build_sanitized "$KELVRA_ROOT/build/asan"
kelvra_sanitizer_env
# A smaller hostile-input flood takes the same paths in a fraction of the time; the run above
# keeps the full size.
export KELVRA_FLOOD_MB=16
cd "$KELVRA_ROOT/build/asan"
# The tests labelled wayland run in the plain half only: they load Mesa's EGL and Qt's Wayland
# client libraries, whose allocations at exit scripts/lsan.supp does not cover, and the
# viewer's own code they add (the composed view) is small.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 300 -j "$(nproc)" \
  -LE wayland
