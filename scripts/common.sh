# Shared set-up for run.sh, test.sh and bench.sh. Sourced, not run.
# Installs what a fresh Debian 12 or 13 machine lacks, then configures and builds.

KELVRA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages the build, the tests and the scripts need.
KELVRA_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev libqt6opengl6-dev libglu1-mesa-dev libgl-dev
  libgl1-mesa-dri xvfb xauth util-linux dpkg-dev desktop-file-utils
  shared-mime-info
  # cpack's Debian generator works out the package's dependencies with file(1).
  file
  # The window's narrow face; without it fontconfig answers with the wide one and captions
  # are clipped.
  fonts-dejavu-extra
  # The Wayland tests: a compositor, Qt's Wayland platform, and xwd and xdotool to read
  # and drive its screen.
  weston qt6-wayland x11-apps xdotool
  # Xfce's thumbnail service and a private D-Bus session to ask it: tst_desktopfiles checks
  # that tumbler itself makes a .kvr's thumbnail (it reads the picture back through the file
  # it made, unlike GNOME's factory).
  tumbler dbus-daemon dbus-bin
  # The fuzz targets: Debian's clang and its libFuzzer runtime (test.sh builds them, fuzz.sh
  # runs them).
  clang libclang-rt-dev
  # Debian's package checker, which the package check runs on the .deb.
  lintian
  # The accessibility test reads the window as a screen reader does: at-spi2-core's bus in a
  # D-Bus session of its own (dbus-run-session, in dbus-daemon above), read with python3-pyatspi.
  at-spi2-core python3-pyatspi
  # A camera on another machine: the tests and bench.sh serve a pseudo-terminal's line with
  # Debian's serial-to-network server, as the README configures it (Qt Network, the viewer's
  # side, comes with qt6-base-dev).
  ser2net
)

kelvra_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# kelvra_missing_packages NAME...: prints each NAME that no installed package is or provides.
# A name can be virtual: on Debian 13 libqt6opengl6-dev is provided by qt6-base-dev and is
# never installed under its own name. One look at dpkg's database answers for all names.
kelvra_missing_packages() {
  local have name
  have="$(dpkg-query -W -f='${db:Status-Status} ${Package}, ${Provides}\n' 2>/dev/null \
    | sed -n 's/^installed //p' | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g')"
  for name in "$@"; do
    grep -qxF -- "$name" <<<"$have" || echo "$name"
  done
}

# kelvra_ensure_packages [extra packages...]: apt-get installs whatever is missing; when
# nothing is, it returns at once.
kelvra_ensure_packages() {
  local missing
  mapfile -t missing < <(kelvra_missing_packages "${KELVRA_PACKAGES[@]}" "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  kelvra_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  kelvra_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# kelvra_build DIR BUILD_TYPE [cmake args...]: configure once, then an incremental build.
kelvra_build() {
  local dir="$1" type="$2"
  shift 2
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$KELVRA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  fi
  cmake --build "$dir" --parallel "$(nproc)"
}

# kelvra_build_target DIR BUILD_TYPE TARGET [cmake args...]: like kelvra_build, but builds
# only TARGET (the fuzzers are built with clang without building the app).
kelvra_build_target() {
  local dir="$1" type="$2" target="$3"
  shift 3
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$KELVRA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  fi
  cmake --build "$dir" --parallel "$(nproc)" --target "$target"
}

# kelvra_build_fuzzers DIR: the libFuzzer targets, built with Debian's clang and only them
# (fuzz.sh runs them; test.sh builds them, so that a target that no longer builds against the
# code it tests fails the suite).
kelvra_build_fuzzers() {
  kelvra_build_target "$1" RelWithDebInfo kelvra_fuzzers \
    -DCMAKE_CXX_COMPILER=clang++ -DKELVRA_FUZZ=ON \
    -DKELVRA_BUILD_TESTS=OFF -DKELVRA_BUILD_BENCH=OFF
}

# Compiler flags of the sanitized test build (test.sh): AddressSanitizer and
# UndefinedBehaviorSanitizer, every undefined-behaviour report fatal.
KELVRA_SANITIZE_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

# kelvra_build_sanitized DIR: the test build with KELVRA_SANITIZE_FLAGS, benchmarks left out.
# Every executable also gets scripts/sanitizer-keep-libraries.c, which keeps libraries loaded
# until the leak check at exit so that lsan.supp can name them.
kelvra_build_sanitized() {
  local dir="$1" keep="$1/support/keep-libraries.o"
  local source="$KELVRA_ROOT/scripts/sanitizer-keep-libraries.c"
  mkdir -p "$dir/support"
  if [ ! -f "$keep" ] || [ "$source" -nt "$keep" ]; then
    cc -c -O1 -fPIC "$source" -o "$keep"
  fi
  kelvra_build "$dir" RelWithDebInfo -DKELVRA_BUILD_BENCH=OFF -DKELVRA_SANITIZED=ON \
    "-DCMAKE_CXX_FLAGS=$KELVRA_SANITIZE_FLAGS" \
    "-DCMAKE_EXE_LINKER_FLAGS=$keep -Wl,--export-dynamic-symbol=dlclose"
}

# kelvra_sanitizer_env: any sanitizer report, a leak included, ends the process with a
# failing status. Leaks inside third-party libraries are suppressed by scripts/lsan.supp.
kelvra_sanitizer_env() {
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$KELVRA_ROOT/scripts/lsan.supp:print_suppressions=0"
}
