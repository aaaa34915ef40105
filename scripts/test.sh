#!/usr/bin/env bash
# Installs what is missing, builds the release and the sanitizer trees and runs every test in both,
# then runs every fuzz target for FUZZ_SECONDS (15) seconds; a finding fails the run. Last, the
# Windows leg: the library, the tool and the tests cross-built with MinGW-w64 and every test run
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
status=0
for flavour in release sanitize; do
  scripts/build.sh "$flavour"
  dir=build; [ "$flavour" = sanitize ] && dir=build-asan
  echo "== tests ($flavour)"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" || status=1
done
echo "== fuzzing (${FUZZ_SECONDS:-15} s per target)"
scripts/fuzz.sh "${FUZZ_SECONDS:-15}" || status=1
echo "== Windows build, tests under Wine"
if scripts/build.sh windows; then
  scripts/windows_tests.sh || status=1
else
  status=1
fi
exit $status
