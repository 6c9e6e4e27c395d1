#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for SECONDS (default 20),
# starting from the seeds in fuzz/corpus/<target>/ and from what earlier runs
# found in build/fuzz/corpus/<target>/. Fails when any target finds a crash, a
# leak, a hang or a broken check; its input is written to
# build/fuzz/artifacts/<target>/.
#
#   scripts/fuzz.sh                 # every target for 20 s (the test command's run)
#   FUZZ_JOBS=4 scripts/fuzz.sh 3600  # every target for an hour, 4 processes each
#   FUZZ_TARGETS=queue_messages scripts/fuzz.sh 60
#
# A found input replays with build/fuzz/fuzz/fuzz_<target> <file>; once its
# fault is fixed, the input goes into fuzz/corpus/<target>/ and a unit test
# under tests/ shows the fault.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"
jobs="${FUZZ_JOBS:-1}"
targets="${FUZZ_TARGETS:-remote_session host_answers queue_messages}"

if ! command -v clang++ >/dev/null; then
  echo "clang++ is needed for the fuzz targets (apt-get install clang)" >&2
  exit 1
fi
# The build's output is shown only when it fails.
mkdir -p build
if ! { cmake --preset fuzz && cmake --build --preset fuzz -j "$(nproc)"; } >build/fuzz-build.log 2>&1; then
  tail -n 40 build/fuzz-build.log >&2
  echo "The fuzz build failed (whole log: build/fuzz-build.log)" >&2
  exit 1
fi

# Every session starts threads; AddressSanitizer's per-thread stacks for
# use-after-return detection make that several times slower, so the fuzz runs
# leave that one check to the unit tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_stack_use_after_return=0}"

failed=()
for target in $targets; do
  binary="build/fuzz/fuzz/fuzz_$target"
  corpus="build/fuzz/corpus/$target"
  artifacts="build/fuzz/artifacts/$target"
  log="build/fuzz/fuzz_$target.log"
  mkdir -p "$corpus" "$artifacts"
  options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1
           -artifact_prefix="$artifacts/")
  if [ "$jobs" -gt 1 ]; then options+=(-fork="$jobs"); fi
  echo "=== $target: $seconds s ==="
  status=0
  "$binary" "${options[@]}" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  # The executions: libFuzzer's final count, or in fork mode its last status line.
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  if [ -z "$runs" ]; then runs="$(sed -n 's/^#\([0-9]*\):.*/\1/p' "$log" | tail -n 1)"; fi
  if [ "$status" -ne 0 ]; then
    echo "=== $target: FAILED after ${runs:-?} executions (log $log, inputs in $artifacts) ==="
    grep -m 5 -E "ERROR|SUMMARY|check failed" "$log" || true
    failed+=("$target")
  else
    echo "=== $target: ${runs:-?} executions, no finding ==="
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzz targets with findings: ${failed[*]}"
  exit 1
fi
echo "No fuzz target found anything."
