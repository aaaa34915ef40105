#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh [release|sanitize] (release by default).
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
case "$flavour" in
  release)  dir=build;      flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUPPORT_BUILD_BENCH=ON) ;;
  sanitize) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DSUPPORT_SANITIZE=ON) ;;
  *) echo "usage: scripts/build.sh [release|sanitize]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
