#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh [release|sanitize|windows] (release by
# default). windows cross-builds with MinGW-w64 into build-windows; its tests run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
case "$flavour" in
  release)  dir=build;      flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUPPORT_BUILD_BENCH=ON) ;;
  sanitize) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DSUPPORT_SANITIZE=ON) ;;
  windows)  dir=build-windows
            flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake) ;;
  *) echo "usage: scripts/build.sh [release|sanitize|windows]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
