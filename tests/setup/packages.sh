#!/usr/bin/env bash
# The package step of run.sh and test.sh against this machine's own package database: once the
# set-up is done it finds nothing missing and never calls apt-get, on Debian 12 and on Debian
# 13 alike (where some of the names are virtual packages, provided by another); a package that
# is really missing is installed, and only that one. apt-get and sudo are stand-ins here that
# record their calls.
set -uo pipefail
source "$(dirname "$0")/../../scripts/common.sh"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

fakes="$(mktemp -d "${TMPDIR:-/tmp}/kelvra-packages.XXXXXX")"
trap 'rm -rf "$fakes"' EXIT
for tool in apt-get sudo; do
  cat >"$fakes/$tool" <<FAKE
#!/bin/sh
echo "$tool \$*" >>"$fakes/calls"
[ "$tool" = sudo ] && exec "\$@"
exit 0
FAKE
  chmod +x "$fakes/$tool"
done
export PATH="$fakes:$PATH"

# Everything the project lists is there after the set-up: nothing to do, no apt-get.
missing="$(kelvra_missing_packages "${KELVRA_PACKAGES[@]}")"
[ -z "$missing" ] || fail "after the set-up these still count as missing: $missing"
out="$(kelvra_ensure_packages 2>&1)"
[ -z "$out" ] || fail "kelvra_ensure_packages printed: $out"
[ ! -e "$fakes/calls" ] || fail "apt-get ran with nothing missing: $(cat "$fakes/calls")"

# A virtual package counts as installed when an installed package provides it. awk is one on
# every Debian (mawk provides it); so is libqt6opengl6-dev on Debian 13 (qt6-base-dev).
missing="$(kelvra_missing_packages awk)"
[ -z "$missing" ] || fail "awk, provided by an installed package, counts as missing"

# A package nothing provides is installed, alone.
out="$(kelvra_ensure_packages kelvra-no-such-package 2>&1)"
grep -qx "Installing missing packages: kelvra-no-such-package" <<<"$out" \
  || fail "the missing package was not announced: $out"
grep -q "^apt-get install .* kelvra-no-such-package$" "$fakes/calls" 2>/dev/null \
  || fail "apt-get did not install the missing package alone: $(cat "$fakes/calls" 2>/dev/null)"

if [ "$failures" -gt 0 ]; then
  echo "packages: $failures check(s) failed" >&2
  exit 1
fi
echo "packages: passed"
