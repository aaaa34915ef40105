#!/usr/bin/env bash
# Installs what is missing, builds the release and the sanitizer trees and runs every test in both,
# then the Windows leg: the library, the tool and the tests cross-built with MinGW-w64 and every
# test run under Wine; last, every fuzz target for FUZZ_SECONDS (15) seconds, where a finding
# fails the run. Every leg runs even when an earlier one failed; any failure fails the run.
#
# A leg's tests mostly wait (for child processes, servers on loopback, Wine), so the next tree is
# built beside them at a lower priority; each leg's test output is printed whole when it ends.
# The time of every step is printed at the end (docs/testing.md says where it goes).
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
timings=()
step_started=$SECONDS
took() {  # took <step>: the step that just ended, and how long it ran
  timings+=("$(printf '%-34s %5d s' "$1" $((SECONDS - step_started)))")
  step_started=$SECONDS
}

# Runs a leg's tests in the background. Such a job would start with SIGINT and SIGQUIT ignored,
# and the tests' own children (the tool, a program waiting for a key) with it: they get the
# defaults a program started in the foreground has.
tests_pid=
tests_log=$(mktemp)
tests_name=
tests_started=0
trap 'rm -f "$tests_log"' EXIT
start_tests() {  # start_tests <name> [NAME=VALUE ...] <command ...>
  tests_name=$1
  shift
  tests_started=$SECONDS
  env --default-signal=INT,QUIT "$@" >"$tests_log" 2>&1 &
  tests_pid=$!
}
finish_tests() {
  [ -n "$tests_pid" ] || return 0
  wait "$tests_pid" || status=1
  echo "== tests ($tests_name)"
  cat "$tests_log"
  timings+=("$(printf '%-34s %5d s' "tests ($tests_name)" $((SECONDS - tests_started)))")
  tests_pid=
  step_started=$SECONDS
}
# Builds a tree while the previous leg's tests run, at a lower priority than they; false when
# the build fails (the leg then counts as failed and its tests are not run).
build() {  # build <flavour>
  echo "== build ($1)"
  if nice -n 10 scripts/build.sh "$1"; then
    took "build ($1)"
  else
    took "build ($1), failed"
    status=1
    return 1
  fi
}
linux_tests=(ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
             ctest --output-on-failure -j "$(nproc)" --test-dir)

scripts/setup.sh
took setup
if build release; then start_tests release "${linux_tests[@]}" build; fi
if build sanitize; then
  finish_tests
  start_tests sanitize "${linux_tests[@]}" build-asan
fi
if build windows; then
  finish_tests
  start_tests windows scripts/windows_tests.sh
fi
echo "== build (fuzz targets)"
nice -n 10 scripts/fuzz.sh --build-only || status=1
took "build (fuzz targets)"
finish_tests
echo "== fuzzing (${FUZZ_SECONDS:-15} s per target)"
scripts/fuzz.sh "${FUZZ_SECONDS:-15}" || status=1
took "fuzzing"

echo "== time of each step (tests overlap the next build)"
printf '%s\n' "${timings[@]}"
[ "$status" -eq 0 ] && echo "== all legs passed" || echo "== FAILED (see above)"
exit $status
