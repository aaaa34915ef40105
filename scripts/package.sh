#!/usr/bin/env bash
# Builds the release tree and makes the Debian package of it: build/brelvant_<version>_<arch>.deb.
# Install it with: apt install ./build/brelvant_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh >&2
scripts/build.sh release >&2
cd build
cpack -G DEB
