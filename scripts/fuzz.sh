#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan, tree build-fuzz) and runs each for a while:
#   scripts/fuzz.sh [seconds-per-target] [name ...]     (600 s each by default; every target)
#   scripts/fuzz.sh --build-only                        (builds the targets, runs none)
# Each target starts from its seeds in tests/fuzz/corpus/<name>/ (a seed that fails is a
# regression) and keeps what it learns in build-fuzz/corpus/<name>/. At most FUZZ_JOBS (2)
# targets run at once, at the lowest priority. A finding is written to build-fuzz/findings/ and
# makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=false
if [ "${1:-}" = --build-only ]; then
  build_only=true
  shift
fi
seconds=${1:-600}
shift || true
jobs=${FUZZ_JOBS:-2}
dir=$(pwd)/${FUZZ_BUILD_DIR:-build-fuzz}

scripts/setup.sh
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# The configure preset "fuzz" (CMakePresets.json); FUZZ_BUILD_DIR puts the tree elsewhere.
cmake --preset fuzz -B "$dir" "${launcher[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" --target fuzz_targets
if $build_only; then exit 0; fi

names=("$@")
if ((${#names[@]} == 0)); then
  for source in tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" .cpp)
    names+=("${name%_fuzz}")
  done
fi

mkdir -p "$dir/findings" "$dir/logs"
run_one() {
  local name=$1 seconds=$2 dir=$3
  local seeds=$PWD/tests/fuzz/corpus/$name learned=$dir/corpus/$name
  mkdir -p "$learned" "$seeds"
  # Only learned inputs are written; the seeds in the repository stay as they are. Paths are
  # absolute: a target may change its working directory. The per-input time limit is generous
  # because the machine may be shared; a slow input is still reported.
  if nice -n 19 "$dir/tests/fuzz/${name}_fuzz" "$learned" "$seeds" \
      -max_total_time="$seconds" -timeout=60 -report_slow_units=60 -rss_limit_mb=2048 \
      -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$dir/findings/$name-" \
      >"$dir/logs/$name.log" 2>&1; then
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/logs/$name.log")
    echo "fuzz $name: ${runs:-?} executions in ${seconds} s, no finding"
  else
    echo "fuzz $name: FINDING, see $dir/logs/$name.log and $dir/findings/$name-*"
    grep -m 3 -E 'ERROR|runtime error' "$dir/logs/$name.log" || true
    return 1
  fi
}
export -f run_one

echo "== fuzzing ${#names[@]} targets, ${seconds} s each, $jobs at a time"
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1" "$2" "$3"' _ {} "$seconds" "$dir"
