#!/bin/bash
# The log-on units as systemd and the desktop see them: systemd-analyze verify (user instance)
# of brelvant.service and brelvant.timer with the programs of this build in place of
# /usr/bin, the service's run condition against real drive tables, and the autostart entry.
# Usage: units_test.sh <source dir> <build dir>
set -u
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze is not installed"; exit 77
fi

# The units with this build's programs; everything else as installed.
mkdir -p "$work/units" "$work/runtime"
chmod 700 "$work/runtime"
for unit in brelvant.service brelvant.timer; do
  sed -e "s#/usr/bin/brelvant-drives#$build_dir/brelvant-drives#g" \
      -e "s#/usr/bin/brelvant #$build_dir/brelvant #g" \
      "$source_dir/packaging/$unit" > "$work/units/$unit"
done
if ! (cd "$work/units" && XDG_RUNTIME_DIR="$work/runtime" \
      systemd-analyze verify --man=no --user brelvant.service brelvant.timer) > "$work/verify.log" 2>&1; then
  fail "systemd-analyze verify: $(cat "$work/verify.log")"
fi
# A unit that names a missing program must fail the same check, or the check proves nothing.
sed 's#^ExecStart=.*#ExecStart=/nonexistent/brelvant ALL /X#' "$work/units/brelvant.service" \
  > "$work/units/broken.service"
if (cd "$work/units" && XDG_RUNTIME_DIR="$work/runtime" \
    systemd-analyze verify --man=no --user broken.service) > /dev/null 2>&1; then
  fail "systemd-analyze verify accepts a unit whose program is missing"
fi

service="$work/units/brelvant.service"
grep -q '^ExecStartPost=-.*brelvant-drives$' "$service" || fail "no journal record of the drives"
grep -q '^ExecStartPre=-.*nm-online -q -t 60' "$service" || fail "no bounded wait for the network"
grep -q "^[^#]*network-online.target" "$service" && fail "network-online.target does not exist for users"
grep -q '^OnUnitInactiveSec=' "$work/units/brelvant.timer" || fail "the timer does not repeat"

# The run condition: true while a network drive is missing, false when every drive is there.
condition=$(sed -n 's/^ExecCondition=//p' "$service")
run_condition() {
  BRELVANT_DRIVES="$work/drives" XDG_CONFIG_HOME="$work" HOME="$work" \
    bash -c "$(printf '%s' "$condition" | sed "s#^/bin/sh -c '##; s#'\$##")"
}
mkdir -p "$work/fixed" "$work/mnt"
printf 'Z: fixed /\nT: fixed %s\n' "$work/fixed" > "$work/drives"
run_condition && fail "the service runs while every drive is there"
printf 'G: network %s \\\\srv\\share\n' "$work/mnt" >> "$work/drives"
run_condition || fail "the service does not run while a network drive is missing"

# The autostart entry starts nothing once the program is gone.
desktop="$source_dir/packaging/brelvant.desktop"
grep -q '^TryExec=/usr/bin/brelvant$' "$desktop" || fail "the autostart entry has no TryExec"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi

[ "$failures" -eq 0 ] && echo "units ok"
exit $((failures > 0))
