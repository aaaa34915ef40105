#!/usr/bin/env bash
# Installs the library from a build tree into a fresh prefix, builds host programs against the
# installed package alone (one with C++20, one whose project asks for C++14) and runs them.
set -euo pipefail
build_dir=$1
source_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
test -f "$work/prefix/include/brelvant/support/support.h"
test ! -e "$work/prefix/include/brelvant/support/platform/posix"
test ! -e "$work/prefix/include/support"
# Only the public headers: the umbrella header's and the drive table's, no backend header, test
# hook or internal helper.
headers=$work/prefix/include/brelvant/support
test -f "$headers/platform/drive_table.h"
for internal in platform/win32 platform/test_hooks.h platform/failure_counts.h platform/wildcard.h \
                platform/file_time.h; do
  if [ -e "$headers/$internal" ]; then
    echo "internal header installed: $internal" >&2
    exit 1
  fi
done
# The product library holds no test hook: those are in the test seams library.
library=$(find "$work/prefix" -name 'libbrelvant-support.a')
if nm -C --defined-only "$library" |
    grep -E ' T .*(FailNth(Allocation|IoCall)|IoFailurePending|ClearIoFailures|SelectTestTimeZone)\('; then
  echo "test hooks in $library" >&2
  exit 1
fi
expected="brelvant|1.234,56|2.0.0"
for standard in 20 14; do
  cmake -S "$source_dir/consumer" -B "$work/build-$standard" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_CXX_STANDARD=$standard >/dev/null
  cmake --build "$work/build-$standard" >/dev/null
  output=$("$work/build-$standard/consumer")
  if [ "$output" != "$expected" ]; then
    echo "consumer (C++$standard host) printed '$output', expected '$expected'" >&2
    exit 1
  fi
done
echo "installed package works: $output"
