#!/usr/bin/env bash
# The tree operations' race test, run long: every row of tests/trees/posix/tree_race_test.cpp
# against its swapper for many rounds, in the release build (build/) or the one given, as root.
#   scripts/race.sh [rounds-per-row] [seconds-per-row] [gtest filter]
#   SUPPORT_RACE_ALL=1 scripts/race.sh 2000     (also the rows not yet bound to folder handles)
#   RACE_BUILD_DIR=build-asan scripts/race.sh   (the sanitizer build)
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-3000}
seconds=${2:-120}
filter=${3:-'EveryEntryPoint/TreeRace.*'}
dir=${RACE_BUILD_DIR:-build}

if [ ! -x "$dir/tests/trees_tests" ]; then
  cmake --build "$dir" -j "${RACE_JOBS:-2}" --target trees_tests
fi
SUPPORT_RACE_ROUNDS=$rounds SUPPORT_RACE_SECONDS=$seconds \
  "$dir/tests/trees_tests" --gtest_filter="$filter"
