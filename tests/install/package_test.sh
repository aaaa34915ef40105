#!/usr/bin/env bash
# Makes the Debian package from a built release tree, installs it into this machine with dpkg,
# and checks it as a user and a host program would meet it: brelvant and brelvant-drives from
# PATH, the manual pages, the log-on unit (systemd-analyze verify), the autostart entry, a host
# program built with find_package(support) and with pkg-config against /usr. The package is
# removed again whatever happens. Needs root and dpkg; exits 77 (skipped) without them, or when
# brelvant is installed on this machine already (the test never removes a real installation).
set -euo pipefail
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")" && pwd)

skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
command -v dpkg >/dev/null && command -v cpack >/dev/null || skip "dpkg or cpack is missing"
# One package test at a time on this machine, also across build trees and ctest runs (CTest's
# RESOURCE_LOCK covers one ctest process only).
exec 9>/run/lock/brelvant-package-test.lock
flock -w 600 9 || skip "another package test held the lock for 10 minutes"
if dpkg-query -W -f='${Status}' brelvant 2>/dev/null | grep -q "installed"; then
  skip "brelvant is installed on this machine already"
fi

# dpkg refuses to run while apt or another dpkg holds its lock; wait for it a while.
dpkg_waiting() {
  local attempt
  for attempt in $(seq 60); do
    if dpkg "$@" >"$work/dpkg.log" 2>&1; then return 0; fi
    grep -q "lock" "$work/dpkg.log" || break
    sleep 5
  done
  cat "$work/dpkg.log" >&2
  return 1
}

work=$(mktemp -d)
: >"$work/files"
installed=
cleanup() {
  status=$?
  if [ -n "$installed" ]; then
    dpkg_waiting -r brelvant || status=1
    # -r keeps configuration files (the autostart entry under /etc); everything else must go.
    while read -r path; do
      if [ -f "$path" ] && [[ "$path" != /etc/* ]]; then
        echo "dpkg -r left $path behind" >&2
        status=1
      fi
    done <"$work/files"
    dpkg_waiting -P brelvant || status=1
    [ ! -e /etc/xdg/autostart/brelvant.desktop ] || { echo "purge left the autostart entry" >&2; status=1; }
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

# --- The package --------------------------------------------------------------------------------
(cd "$build_dir" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
deb=$(ls "$work"/package/brelvant_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"
for library in libc6 libstdc++6; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library"
done
for helper in cifs-utils nfs-common sshfs; do
  [[ "$recommends" == *"$helper"* ]] || fail "Recommends lacks $helper"
done

installed=yes
dpkg_waiting -i "$deb" || fail "dpkg -i"
dpkg -L brelvant >"$work/files"

# --- What a user meets --------------------------------------------------------------------------
[ "$(command -v brelvant)" = /usr/bin/brelvant ] || fail "brelvant is not /usr/bin/brelvant in PATH"
[ "$(command -v brelvant-drives)" = /usr/bin/brelvant-drives ] || fail "brelvant-drives not in PATH"
home=$work/home
mkdir -p "$home/.config/brelvant"
printf 'Z: fixed /\n' >"$home/.config/brelvant/drives"
output=$(cd / && env -i PATH=/usr/bin:/bin HOME="$home" brelvant ALL /X </dev/null)
[ -z "$output" ] || fail "brelvant ALL /X printed '$output' for a table without network drives"
usage=$(env -i PATH=/usr/bin:/bin HOME="$home" brelvant </dev/null)
[[ "$usage" == *"BRELVANT.EXE V2.0"* ]] || fail "brelvant without arguments printed no usage"
env -i PATH=/usr/bin:/bin HOME="$home" brelvant-drives check >/dev/null ||
  fail "brelvant-drives check rejects a table with Z: alone"

for page in brelvant.1 brelvant-drives.1 brelvant-drives.5; do
  section=${page##*.}
  name=${page%.*}
  found=$(man -w "$section" "$name") || fail "man $section $name finds nothing"
  [ "$found" = "/usr/share/man/man$section/$page.gz" ] || fail "man $section $name is $found"
done
test -f /usr/share/doc/brelvant/copyright || fail "no copyright file"
test -f /usr/share/doc/brelvant/README.md || fail "no README in the docs"
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (scripts/setup.sh)"
desktop-file-validate /etc/xdg/autostart/brelvant.desktop || fail "autostart entry is invalid"

# The unit as installed: its command exists now and its manual pages too, so verify checks all.
unit=/usr/lib/systemd/user/brelvant.service
test -f "$unit" || fail "no user unit at $unit"
runtime=$work/runtime
mkdir -m 700 "$runtime"
command -v systemd-analyze >/dev/null || fail "systemd-analyze is missing (scripts/setup.sh)"
for mode in --system --user; do
  XDG_RUNTIME_DIR=$runtime systemd-analyze "$mode" verify "$unit" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log" >&2; fail "systemd-analyze $mode verify $unit"; }
  [ ! -s "$work/verify.log" ] || { cat "$work/verify.log" >&2; fail "verify $mode warned"; }
done

# --- What a host program meets ------------------------------------------------------------------
test ! -e /usr/include/support/platform/posix || fail "backend headers are installed"
expected="brelvant|1.234,56|2.0.0"
cmake -S "$source_dir/consumer" -B "$work/consumer" >"$work/consumer.log" 2>&1 &&
  cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log" >&2; fail "find_package(support) against /usr"; }
grep -q "support_DIR:PATH=/usr/lib" "$work/consumer/CMakeCache.txt" ||
  fail "find_package(support) did not find the package under /usr"
[ "$("$work/consumer/consumer")" = "$expected" ] || fail "the CMake host program's output"

flags=$(pkg-config --cflags --libs support) || fail "pkg-config knows no support"
[ "$(pkg-config --modversion support)" = 2.0.0 ] || fail "pkg-config version"
# shellcheck disable=SC2086 # the flags are words
c++ -std=c++20 -o "$work/pkgconfig-consumer" "$source_dir/consumer/main.cpp" $flags ||
  fail "host program with pkg-config --cflags --libs support"
[ "$("$work/pkgconfig-consumer")" = "$expected" ] || fail "the pkg-config host program's output"

echo "package installs, works and is removed: $(basename "$deb")"
