#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh [release|sanitize|windows] (release by
# default). windows cross-builds with MinGW-w64 into build-windows; its tests run under Wine.
# Extra arguments go to CMake's configure step. When ccache is installed, every compile goes
# through it, so a second run rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
shift || true
# The flavours are the configure presets of CMakePresets.json (release: build/, sanitize:
# build-asan/, windows: build-windows/); this script adds ccache and builds the tree.
case "$flavour" in
  release|sanitize|windows) ;;
  *) echo "usage: scripts/build.sh [release|sanitize|windows] [cmake option ...]" >&2; exit 2 ;;
esac
flags=()
if command -v ccache >/dev/null; then
  flags+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake --preset "$flavour" "${flags[@]}" "$@" >/dev/null
cmake --build --preset "$flavour" -j "$(nproc)"
