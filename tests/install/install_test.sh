#!/usr/bin/env bash
# Installs the library from a build tree into a fresh prefix, builds a host program against the
# installed package alone and runs it.
set -euo pipefail
build_dir=$1
source_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
test -f "$work/prefix/include/support/support.h"
test ! -e "$work/prefix/include/support/platform/posix"
cmake -S "$source_dir/consumer" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/build" >/dev/null
output=$("$work/build/consumer")
expected="brelvant|1.234,56|2.0.0"
if [ "$output" != "$expected" ]; then
  echo "consumer printed '$output', expected '$expected'" >&2
  exit 1
fi
echo "installed package works: $output"
