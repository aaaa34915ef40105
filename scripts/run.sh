#!/usr/bin/env bash
# Installs what building and running brelvant needs, builds the two commands alone (no tests, no
# benchmarks) in build-tool and runs brelvant with the given arguments: scripts/run.sh ALL /X
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh tool >&2
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build-tool -DCMAKE_BUILD_TYPE=Release -DSUPPORT_BUILD_TESTS=OFF \
  -DSUPPORT_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-tool -j "$(nproc)" --target brelvant brelvant-drives >&2
exec build-tool/brelvant "$@"
