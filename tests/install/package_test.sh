#!/usr/bin/env bash
# Makes the two Debian packages as scripts/package.sh does (in <build tree>/package), checks
# them as a Debian developer would (lintian -I -E --pedantic: no error, no warning that is not
# overridden with a reason), installs both into this machine with dpkg and checks them as a user
# and a host program meet them: brelvant and brelvant-drives from PATH, the manual pages, the
# log-on unit (systemd-analyze verify), the autostart entry, host programs built against
# brelvant::support through the CMake package and through pkg-config, also from a host that
# builds with C++14. Both packages are removed and purged again whatever happens, and nothing may
# stay behind. Needs root and dpkg; exits 77 (skipped) without them, or when either package is
# installed on this machine already (the test never removes a real installation).
set -euo pipefail
build_dir=$(cd "$1" && pwd)
test_dir=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$test_dir/../.." && pwd)
packages=(brelvant libbrelvant-support-dev)

skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
command -v dpkg >/dev/null && command -v cpack >/dev/null || skip "dpkg or cpack is missing"
# One package test at a time on this machine, also across build trees and ctest runs (CTest's
# RESOURCE_LOCK covers one ctest process only).
exec 9>/run/lock/brelvant-package-test.lock
flock -w 600 9 || skip "another package test held the lock for 10 minutes"
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "installed"; then
    skip "$package is installed on this machine already"
  fi
done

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
    dpkg_waiting -r "${packages[@]}" || status=1
    # -r keeps configuration files (the autostart entry under /etc); everything else must go.
    while read -r path; do
      if [ -f "$path" ] && [[ "$path" != /etc/* ]]; then
        echo "dpkg -r left $path behind" >&2
        status=1
      fi
    done <"$work/files"
    dpkg_waiting -P "${packages[@]}" || status=1
    [ ! -e /etc/xdg/autostart/brelvant.desktop ] || { echo "purge left the autostart entry" >&2; status=1; }
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

# --- The packages -------------------------------------------------------------------------------
PACKAGE_BUILD_DIR="$build_dir/package" "$source_dir/scripts/package.sh" >"$work/package.log" 2>&1 ||
  { cat "$work/package.log" >&2; fail "scripts/package.sh"; }
tool_deb=$(ls "$build_dir"/package/brelvant_*.deb)
dev_deb=$(ls "$build_dir"/package/libbrelvant-support-dev_*.deb)

field() { dpkg-deb -f "$1" "$2"; }
depends=$(field "$tool_deb" Depends)
suggests=$(field "$tool_deb" Suggests)
echo "brelvant Depends: $depends"
echo "brelvant Suggests: $suggests"
for library in libc6 libstdc++6; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library"
done
# Each mount helper serves one kind of share: none is pulled in for a user who needs another.
for helper in cifs-utils nfs-common sshfs; do
  [[ "$suggests" == *"$helper"* ]] || fail "Suggests lacks $helper"
done
[ -z "$(field "$tool_deb" Recommends)" ] || fail "brelvant recommends packages"
for deb in "$tool_deb" "$dev_deb"; do
  maintainer=$(field "$deb" Maintainer)
  [[ "$maintainer" =~ ^[^@]+\ \<[^@\ ]+@[^@\ ]+\.[^@\ ]+\>$ ]] ||
    fail "$(basename "$deb"): Maintainer '$maintainer' is no name with a mail address"
  [[ "$maintainer" != *@localhost* ]] || fail "$(basename "$deb"): Maintainer is on localhost"
done

# Every override in the repository says why, in a comment line right above it.
for package in "${packages[@]}"; do
  overrides=$source_dir/packaging/lintian-overrides/$package
  [ -f "$overrides" ] || continue
  awk -v file="$overrides" '
    /^[[:space:]]*$/ { previous = ""; next }
    /^#/ { previous = "comment"; next }
    previous != "comment" { print file ": override without a reason: " $0; bad = 1 }
    { previous = "override" }
    END { exit bad }' "$overrides" >&2 || fail "an override without its reason"
done
command -v lintian >/dev/null || fail "lintian is missing (scripts/setup.sh tests)"
# lintian says so on stderr when it runs as root; its findings go to stdout.
lintian -I -E --pedantic "$tool_deb" "$dev_deb" >"$work/lintian.log" 2>/dev/null || true
cat "$work/lintian.log"
! grep -q "^[EW]: " "$work/lintian.log" || fail "lintian reports errors or warnings"

# Debian's rules for what is inside: a static library without debug information, compressed
# documents, the changelog in each package.
mkdir "$work/dev"
dpkg-deb -x "$dev_deb" "$work/dev"
archive=$(find "$work/dev/usr/lib" -name libbrelvant-support.a)
[[ "$archive" == */usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/* ]] ||
  fail "the static library is not in the multiarch directory: $archive"
size=$(stat -c %s "$archive")
echo "libbrelvant-support.a: $size bytes"
((size < 2 * 1024 * 1024)) || fail "the static library has $size bytes"
! objdump -h "$archive" | grep -q "\.debug_" || fail "the static library has debug sections"
for deb in "$tool_deb" "$dev_deb"; do
  name=$(field "$deb" Package)
  dpkg-deb -c "$deb" >"$work/contents"
  grep -q "usr/share/doc/$name/changelog.gz$" "$work/contents" || fail "$name has no changelog.gz"
  grep -q "usr/share/doc/$name/copyright$" "$work/contents" || fail "$name has no copyright"
done

installed=yes
dpkg_waiting -i "$tool_deb" "$dev_deb" || fail "dpkg -i"
dpkg -L "${packages[@]}" >"$work/files"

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
test -f /usr/share/doc/brelvant/README.md || fail "no README in the docs"
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (scripts/setup.sh)"
desktop-file-validate /etc/xdg/autostart/brelvant.desktop || fail "autostart entry is invalid"

# The units as installed: their command exists now and its manual pages too, so verify checks all.
command -v systemd-analyze >/dev/null || fail "systemd-analyze is missing (scripts/setup.sh)"
test -f /usr/lib/systemd/user/brelvant.service || fail "no user unit brelvant.service"
test -f /usr/lib/systemd/user/brelvant.timer || fail "no user unit brelvant.timer"
runtime=$work/runtime
mkdir -m 700 "$runtime"
for unit in $(dpkg -L brelvant | grep '^/usr/lib/systemd/user/.*\.\(service\|timer\)$'); do
  for mode in --system --user; do
    XDG_RUNTIME_DIR=$runtime systemd-analyze "$mode" verify "$unit" >"$work/verify.log" 2>&1 ||
      { cat "$work/verify.log" >&2; fail "systemd-analyze $mode verify $unit"; }
    [ ! -s "$work/verify.log" ] || { cat "$work/verify.log" >&2; fail "verify $mode $unit warned"; }
  done
done

# --- What a host program meets ------------------------------------------------------------------
test -f /usr/include/brelvant/support/support.h || fail "no headers under /usr/include/brelvant"
test ! -e /usr/include/brelvant/support/platform/posix || fail "backend headers are installed"
test ! -e /usr/include/support || fail "headers under the generic /usr/include/support"
expected="brelvant|1.234,56|2.0.0"

# host_program <name> <cmake arguments...>: builds the consumer and checks what it prints.
host_program() {
  local name=$1
  shift
  cmake -S "$test_dir/consumer" -B "$work/$name" "$@" >"$work/$name.log" 2>&1 &&
    cmake --build "$work/$name" >>"$work/$name.log" 2>&1 ||
    { cat "$work/$name.log" >&2; fail "host program $name ($*)"; }
  [ "$("$work/$name/consumer")" = "$expected" ] || fail "the host program $name's output"
}
host_program cmake-cxx20
grep -q "BrelvantSupport_DIR:PATH=/usr/lib/" "$work/cmake-cxx20/CMakeCache.txt" ||
  fail "find_package(BrelvantSupport) did not find the package under /usr"
host_program cmake-cxx14 -DCMAKE_CXX_STANDARD=14
# The former target name works for this release, and CMake says it is deprecated.
host_program cmake-old-name -DCONSUMER_TARGET=support::support
grep -q "support::support is the old name" "$work/cmake-old-name.log" ||
  fail "linking support::support gives no deprecation warning"
host_program pkg-config-cxx14 -DCONSUMER_FIND=pkg-config -DCMAKE_CXX_STANDARD=14

flags=$(pkg-config --cflags --libs brelvant-support) || fail "pkg-config knows no brelvant-support"
[ "$(pkg-config --modversion brelvant-support)" = 2.0.0 ] || fail "pkg-config version"
# shellcheck disable=SC2086 # the flags are words
c++ -std=c++20 -o "$work/pkgconfig-consumer" "$test_dir/consumer/main.cpp" $flags ||
  fail "host program with pkg-config --cflags --libs brelvant-support"
[ "$("$work/pkgconfig-consumer")" = "$expected" ] || fail "the pkg-config host program's output"

echo "packages install, work and are removed: $(basename "$tool_deb") $(basename "$dev_deb")"
