#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh [release|sanitize|windows] (release by
# default). windows cross-builds with MinGW-w64 into build-windows; its tests run under Wine.
# Extra arguments go to CMake's configure step. When ccache is installed, every compile goes
# through it, so a second run rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
shift || true
# The release and Windows trees are optimised as a release is (-O2) but carry no debug
# information: the tests name a failure by file and line without it, and it is a third of the
# compile time of a test file. The sanitizer tree keeps -O0 -g, the cheapest to compile, with
# lines in every sanitizer report.
optimised=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG")
case "$flavour" in
  release)  dir=build;      flags=("${optimised[@]}" -DSUPPORT_BUILD_BENCH=ON) ;;
  sanitize) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DSUPPORT_SANITIZE=ON) ;;
  windows)  dir=build-windows
            flags=("${optimised[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake) ;;
  *) echo "usage: scripts/build.sh [release|sanitize|windows] [cmake option ...]" >&2; exit 2 ;;
esac
if command -v ccache >/dev/null; then
  flags+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" "${flags[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
