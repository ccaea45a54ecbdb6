#!/usr/bin/env bash
# fresh-debian-check.sh RELEASE [REPOSITORY [BRANCH]]
# Checks that the Quick start works on a brand-new Debian: RELEASE is bookworm (Debian 12) or
# trixie (Debian 13). Makes a clean root of that release with debootstrap, installs git and
# ca-certificates only, clones the project into it and runs the README's two commands there
# as root (such a root has no sudo):
#   ./run.sh   must build and then stop at "No display found" (the root has no desktop);
#   ./test.sh  must pass, both the plain and the sanitized half;
#   ./run.sh again must not call apt-get (nothing has changed) and stop at once;
# then ./run.sh under xvfb-run must still be running the viewer after 30 s. Then the package:
# built there as the README says, checked by lintian, and installed with apt into a second
# brand-new root of the same release, where its programs must start with the dependencies the
# package brought (the viewer under xvfb-run), and apt remove must leave nothing behind.
# REPOSITORY defaults to the one this script is in, BRANCH to its current branch. Needs root,
# debootstrap, the package mirror and at least 30 minutes of two idle cores (everything is
# built from scratch, so hours on a busy machine); it leaves nothing behind but its log (given
# at the end). Exits non-zero, naming the step that failed.
set -euo pipefail

usage() {
  echo "usage: $0 bookworm|trixie [REPOSITORY [BRANCH]]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
release="$1"
case "$release" in
  bookworm) debian=12 ;;
  trixie) debian=13 ;;
  *) usage ;;
esac
here="$(cd "$(dirname "$0")/.." && pwd)"
repository="${2:-$here}"
branch="${3:-$(git -C "$here" rev-parse --abbrev-ref HEAD)}"
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian-check: run it as root (debootstrap, chroot)" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "fresh-debian-check: install debootstrap first" >&2; exit 2; }

# The mirrors the host uses (the archive, and the security archive when it has one), so the
# root gets its packages from the same place.
uris="$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)"
mirror="$(grep -v -- '-security' <<<"$uris" | head -n1 || true)"
mirror="${mirror:-http://deb.debian.org/debian}"
security="$(grep -- '-security' <<<"$uris" | head -n1 || true)"

work="$(mktemp -d "${TMPDIR:-/var/tmp}/kelvra-fresh.XXXXXX")"
root="$work/root"
package_root="$work/package-root"
log="${KELVRA_FRESH_LOG:-/var/tmp/kelvra-fresh-debian-$release.log}"
: >"$log"
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[$i]}" 2>/dev/null || true
  done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

step() { echo "== $*" | tee -a "$log"; }
failed() {
  echo "fresh-debian-check: FAILED on Debian $debian ($release): $* (log: $log)" >&2
  tail -n 40 "$log" >&2
  exit 1
}
# inroot ROOT COMMAND...: runs COMMAND in ROOT with a clean environment, as a root login would.
inroot() {
  local r="$1"
  shift
  chroot "$r" env -i HOME=/root TERM=dumb PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"
}
# prepare ROOT: the system's folders mounted, the release's package sources and name service.
prepare() {
  local r="$1" fs
  for fs in proc sys dev dev/pts dev/shm; do
    mount --bind "/$fs" "$r/$fs"
    mounted+=("$r/$fs")
  done
  {
    echo "deb $mirror $release main"
    echo "deb $mirror $release-updates main"
    [ -z "$security" ] || echo "deb $security $release-security main"
  } >"$r/etc/apt/sources.list"
  rm -f "$r/etc/apt/sources.list.d/"*
  cp /etc/resolv.conf "$r/etc/resolv.conf"
  inroot "$r" apt-get update -qq >>"$log" 2>&1
}

step "debootstrap $release (Debian $debian) from $mirror"
debootstrap --arch="$(dpkg --print-architecture)" "$release" "$root" "$mirror" >>"$log" 2>&1 \
  || failed "debootstrap"
# A second brand-new root for the package, copied before anything is added to the first.
cp -a "$root" "$package_root"
prepare "$root" || failed "apt-get update"

step "git and ca-certificates only"
inroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  git ca-certificates >>"$log" 2>&1 || failed "installing git and ca-certificates"

step "clone $repository ($branch, $(git -C "$repository" rev-parse --short "$branch" 2>/dev/null || echo remote))"
source_dir="$repository"
if [ -d "$repository" ]; then
  # A local repository (a worktree too) is copied into the root as a bare one to clone from.
  git clone --quiet --bare --branch "$branch" "$repository" "$root/srv/kelvra23.git" \
    >>"$log" 2>&1 || failed "copying $repository"
  source_dir=/srv/kelvra23.git
fi
inroot "$root" git clone --quiet --branch "$branch" "$source_dir" /root/kelvra23 >>"$log" 2>&1 \
  || failed "git clone"

step "./run.sh (no display: builds, then says so)"
status=0
output="$(inroot "$root" bash -c 'cd /root/kelvra23 && ./run.sh' 2>&1)" || status=$?
printf '%s\n' "$output" >>"$log"
[ "$status" -eq 1 ] && grep -q "No display found" <<<"$output" || failed "./run.sh (status $status)"

step "./test.sh"
inroot "$root" bash -c 'cd /root/kelvra23 && CI=true ./test.sh' >>"$log" 2>&1 || failed "./test.sh"

step "./run.sh again: nothing to install, nothing to build"
status=0
output="$(inroot "$root" bash -c 'cd /root/kelvra23 && ./run.sh' 2>&1)" || status=$?
printf '%s\n' "$output" >>"$log"
! grep -q "Installing missing packages" <<<"$output" || failed "./run.sh installs packages again"
[ "$status" -eq 1 ] && grep -q "No display found" <<<"$output" || failed "./run.sh again (status $status)"

step "./run.sh under xvfb-run for 30 s"
status=0
inroot "$root" bash -c 'cd /root/kelvra23 && timeout 30 xvfb-run -a ./run.sh' >>"$log" 2>&1 || status=$?
[ "$status" -eq 124 ] || failed "the viewer did not keep running under xvfb-run (status $status)"

step "the package, built as the README says, and lintian on it"
inroot "$root" bash -c 'cd /root/kelvra23 && cmake --build build/release && cd build/release && cpack -G DEB' \
  >>"$log" 2>&1 || failed "building the package"
deb="$(cd "$root/root/kelvra23/build/release" && ls kelvra23_*.deb)"
inroot "$root" dpkg-deb -f "/root/kelvra23/build/release/$deb" Depends Recommends | tee -a "$log"
report="$(inroot "$root" lintian "/root/kelvra23/build/release/$deb" 2>&1 | grep -v 'root privileges' || true)"
printf 'lintian: %s\n' "${report:-(nothing to report)}" | tee -a "$log"
! grep -qE '^[EW]: ' <<<"$report" || failed "lintian reports errors or warnings"

step "$deb installed with apt into a second brand-new $release root"
prepare "$package_root" || failed "apt-get update in the package root"
cp "$root/root/kelvra23/build/release/$deb" "$package_root/tmp/"
# xvfb only to give the viewer a screen; everything else comes with the package.
inroot "$package_root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/$deb" xvfb xauth \
  >>"$log" 2>&1 || failed "apt install ./$deb"
for tool in kelvra23 kelvra-camsim kelvra-frame kelvra-capture; do
  inroot "$package_root" "$tool" --version >>"$log" 2>&1 || failed "$tool --version from the package"
done
status=0
output="$(inroot "$package_root" bash -c 'cd /tmp && timeout 20 xvfb-run -a kelvra23' 2>&1)" || status=$?
printf 'the viewer said: %s\n' "${output:-(nothing)}" | tee -a "$log"
[ "$status" -eq 124 ] || failed "the packaged viewer did not keep running under xvfb-run (status $status)"

step "apt remove: nothing left to purge"
inroot "$package_root" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq kelvra23 >>"$log" 2>&1 \
  || failed "apt remove kelvra23"
left="$(inroot "$package_root" dpkg-query -W -f='${db:Status-Abbrev}' kelvra23 2>/dev/null || true)"
[ -z "${left// /}" ] || [ "${left:0:2}" = "un" ] || failed "kelvra23 is left in state '$left' after apt remove"
[ ! -e "$package_root/usr/share/doc/kelvra23" ] || failed "apt remove left /usr/share/doc/kelvra23"

step "passed"
echo "fresh-debian-check: a new Debian $debian ($release) root ran ./run.sh and ./test.sh, and" \
  "its package installed, ran and was removed (log: $log)"
