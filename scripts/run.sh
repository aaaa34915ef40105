#!/usr/bin/env bash
# Installs what is missing, builds brelvant and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh >&2
scripts/build.sh release >&2
exec build/brelvant "$@"
