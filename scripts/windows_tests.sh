#!/usr/bin/env bash
# Runs every test of the Windows build (build-windows) under Wine, in a fresh Wine prefix that is
# removed afterwards. One persistent wineserver serves every test process: without it each of
# them would start and stop a server of its own, about two seconds apiece.
set -euo pipefail
cd "$(dirname "$0")/.."

export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/brelvant-wine-XXXXXX)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT

wineserver -p
# Wine's helper processes inherit the output: it goes to a file, so nothing waits for them to
# close it (and Wine's lines are written to a file rather than to /dev/null, which is slow).
wineboot -i >"$WINEPREFIX/wineboot.log" 2>&1
# Now and then Wine fails to start a test process at all (no output, a few milliseconds): a test
# that fails runs once more before it counts, which a real fault fails again.
ctest --test-dir build-windows --output-on-failure --repeat until-pass:2 -j "$(nproc)" "$@"
