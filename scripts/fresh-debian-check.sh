#!/usr/bin/env bash
# fresh-debian-check.sh [REPOSITORY [BRANCH]]
# Checks that the Quick start works on a brand-new Debian 12: makes a clean bookworm root
# with debootstrap, installs git and ca-certificates only, clones the project into it and runs
# the README's two commands there as root (such a root has no sudo):
#   ./run.sh   must build and then stop at "No display found" (the root has no desktop);
#   ./test.sh  must pass, both the plain and the sanitized half;
# then ./run.sh under xvfb-run must still be running the viewer after 30 s.
# REPOSITORY defaults to the one this script is in, BRANCH to its current branch. Needs root,
# debootstrap, the package mirror and about 15 minutes of two cores; it leaves nothing behind
# but its log (given at the end). Exits non-zero, naming the step that failed.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
repository="${1:-$here}"
branch="${2:-$(git -C "$here" rev-parse --abbrev-ref HEAD)}"
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian-check: run it as root (debootstrap, chroot)" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "fresh-debian-check: install debootstrap first" >&2; exit 2; }

# The mirror the host uses, so the root gets the same packages.
mirror="$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)"
mirror="${mirror:-http://deb.debian.org/debian}"

work="$(mktemp -d "${TMPDIR:-/var/tmp}/kelvra-fresh.XXXXXX")"
root="$work/root"
log="${KELVRA_FRESH_LOG:-/var/tmp/kelvra-fresh-debian.log}"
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
  echo "fresh-debian-check: FAILED: $* (log: $log)" >&2
  tail -n 40 "$log" >&2
  exit 1
}
in_root() { chroot "$root" env -i HOME=/root TERM=dumb PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }

step "debootstrap bookworm from $mirror"
debootstrap --arch="$(dpkg --print-architecture)" bookworm "$root" "$mirror" >>"$log" 2>&1 \
  || failed "debootstrap"
for fs in proc sys dev dev/pts dev/shm; do
  mount --bind "/$fs" "$root/$fs"
  mounted+=("$root/$fs")
done
cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/" 2>/dev/null || true
cp /etc/resolv.conf "$root/etc/resolv.conf"

step "git and ca-certificates only"
in_root apt-get update -qq >>"$log" 2>&1 || failed "apt-get update"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  git ca-certificates >>"$log" 2>&1 || failed "installing git and ca-certificates"

step "clone $repository ($branch)"
source_dir="$repository"
if [ -d "$repository" ]; then
  # A local repository (a worktree too) is copied into the root as a bare one to clone from.
  git clone --quiet --bare --branch "$branch" "$repository" "$root/srv/kelvra23.git" \
    >>"$log" 2>&1 || failed "copying $repository"
  source_dir=/srv/kelvra23.git
fi
in_root git clone --quiet --branch "$branch" "$source_dir" /root/kelvra23 >>"$log" 2>&1 \
  || failed "git clone"

step "./run.sh (no display: builds, then says so)"
status=0
in_root bash -c 'cd /root/kelvra23 && ./run.sh' >>"$log" 2>&1 || status=$?
[ "$status" -eq 1 ] && grep -q "No display found" "$log" || failed "./run.sh (status $status)"

step "./test.sh"
in_root bash -c 'cd /root/kelvra23 && CI=true ./test.sh' >>"$log" 2>&1 || failed "./test.sh"

step "./run.sh under xvfb-run for 30 s"
status=0
in_root bash -c 'cd /root/kelvra23 && timeout 30 xvfb-run -a ./run.sh' >>"$log" 2>&1 || status=$?
[ "$status" -eq 124 ] || failed "the viewer did not keep running under xvfb-run (status $status)"

step "passed"
echo "fresh-debian-check: a new Debian 12 root ran ./run.sh and ./test.sh (log: $log)"
