#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every target at the same time for
# SECONDS (default 20), starting from the seeds in fuzz/corpus/<target>/ and
# from what earlier runs found in build/fuzz/corpus/<target>/. Fails when any
# target finds a crash, a leak, a hang or a broken check; its input is written
# to build/fuzz/artifacts/<target>/. Prints each target's executions and the
# total.
#
#   scripts/fuzz.sh                   # every target for 20 s (the test command's run)
#   FUZZ_JOBS=4 scripts/fuzz.sh 3600  # every target for an hour, 4 processes each
#   FUZZ_TARGETS=queue_messages scripts/fuzz.sh 60
#   FUZZ_BUILD_DIR=build/mine scripts/fuzz.sh 60  # the fuzz build (and its runs) elsewhere
#
# A found input replays with build/fuzz/fuzz/fuzz_<target> <file>; once its
# fault is fixed, the input goes into fuzz/corpus/<target>/ and a unit test
# under tests/ shows the fault. host_answers plays every input on a module
# session of its own; remote_session keeps one session for 10 inputs and
# queue_messages for 20 (FUZZ_INPUTS_PER_SESSION sets the count for both; 1
# plays every input on a session of its own), and they also write the inputs
# of the session that failed as build/fuzz/artifacts/<target>/session-*,
# which replay in order with fuzz_<target> session-*.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"
jobs="${FUZZ_JOBS:-1}"
targets="${FUZZ_TARGETS:-remote_session host_answers queue_messages}"
build="${FUZZ_BUILD_DIR:-build/fuzz}"
# The targets whose inputs play on a kept session (remote_session, 10 inputs
# to a session, and queue_messages, 20; FUZZ_INPUTS_PER_SESSION=1 makes each
# input a session of its own): such an input may end with more allocated
# than freed (what the session keeps), so libFuzzer's leak search after each
# such input (which runs the input again and scans the whole heap) is left
# out; LeakSanitizer still looks at the process's end, after the last
# session has ended, and host_answers has the search after every input.
kept_sessions="remote_session queue_messages"
if [ "${FUZZ_INPUTS_PER_SESSION:-}" = 1 ]; then kept_sessions=""; fi

if ! command -v clang++ >/dev/null; then
  echo "clang++ is needed for the fuzz targets (apt-get install clang)" >&2
  exit 1
fi
# Only the fuzz targets are built (the fuzz build's tests are ctest's, not
# this script's); the build's output is shown only when it fails.
mkdir -p "$build"
build_targets=()
for target in $targets; do build_targets+=(--target "fuzz_$target"); done
if ! { cmake --preset fuzz -B "$build" &&
       cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-6}" "${build_targets[@]}"; } \
       >"$build-build.log" 2>&1; then
  tail -n 40 "$build-build.log" >&2
  echo "The fuzz build failed (whole log: $build-build.log)" >&2
  exit 1
fi

# Every session starts threads; AddressSanitizer's per-thread stacks for
# use-after-return detection make that several times slower, so the fuzz runs
# leave that one check to the unit tests. Nor do they keep the stacks of
# every allocation and release: replaying a found input (without these
# options) reports them.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_stack_use_after_return=0:malloc_context_size=0}"

# One target's run; its status goes to build/fuzz/fuzz_<target>.status.
run_target() {
  local target="$1"
  local binary="$build/fuzz/fuzz_$target"
  local corpus="$build/corpus/$target"
  local artifacts="$build/artifacts/$target"
  # An input runs in milliseconds; the time-out is for a hang, and generous
  # enough for a machine that other work keeps busy.
  # libFuzzer's scheduling keeps every feature seen fewer times than the
  # threshold (255 by default) in a list that it searches for each feature of
  # each run; a session touches thousands, and early in a run that search
  # took half the processor time. With 16 it still weighs the rarest 100.
  local options=(-max_total_time="$seconds" -timeout=120 -rss_limit_mb=4096 -print_final_stats=1
                 -entropic_feature_frequency_threshold=16 -artifact_prefix="$artifacts/")
  if [ "$jobs" -gt 1 ]; then options+=(-fork="$jobs"); fi
  if [[ " $kept_sessions " == *" $target "* ]]; then options+=(-detect_leaks=0); fi
  mkdir -p "$corpus" "$artifacts"
  local status=0
  FUZZ_ARTIFACTS="$artifacts" "$binary" "${options[@]}" "$corpus" "fuzz/corpus/$target" \
    >"$build/fuzz_$target.log" 2>&1 || status=$?
  echo "$status" >"$build/fuzz_$target.status"
}

# The executions of a finished run: libFuzzer's final count, or in fork mode
# its last status line.
executions() {
  local log="$1" runs
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  if [ -z "$runs" ]; then runs="$(sed -n 's/^#\([0-9]*\):.*/\1/p' "$log" | tail -n 1)"; fi
  echo "${runs:-0}"
}

echo "=== fuzzing for $seconds s: $targets ($jobs process(es) each) ==="
pids=()
for target in $targets; do
  rm -f "$build/fuzz_$target.status"
  run_target "$target" &
  pids+=($!)
done
wait "${pids[@]}" || true

failed=()
total=0
for target in $targets; do
  log="$build/fuzz_$target.log"
  runs="$(executions "$log")"
  total=$((total + runs))
  status="$(cat "$build/fuzz_$target.status" 2>/dev/null || echo 1)"
  if [ "$status" -ne 0 ]; then
    echo "=== $target: FAILED after $runs executions (log $log, inputs in $build/artifacts/$target) ==="
    grep -m 5 -E "ERROR|SUMMARY|check failed" "$log" || true
    failed+=("$target")
  else
    echo "=== $target: $runs executions, no finding ==="
  fi
done
echo "=== $total executions in all ==="

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzz targets with findings: ${failed[*]}"
  exit 1
fi
echo "No fuzz target found anything."
