#!/usr/bin/env bash
# Merges what fuzz runs found into the seeds: the inputs of
# build/fuzz/corpus/<target>/ (FUZZ_BUILD_DIR for another fuzz build) that
# reach what the seeds do not go to fuzz/corpus/<target>/found/. libFuzzer's
# merge picks them, counting each edge of the module once, however often an
# input runs it (-use_counters=0), so only inputs that reach further stay.
#
#   fuzz/merge_found.sh remote_session host_answers queue_messages
set -euo pipefail
cd "$(dirname "$0")/.."

build="${FUZZ_BUILD_DIR:-build/fuzz}"
[ $# -gt 0 ] || { echo "usage: fuzz/merge_found.sh TARGET..." >&2; exit 2; }
for target in "$@"; do
  binary="$build/fuzz/fuzz_$target"
  found="$build/corpus/$target"
  [ -x "$binary" ] && [ -d "$found" ] || { echo "$target: no $binary or $found" >&2; exit 1; }
  work="$(mktemp -d)"
  mkdir -p "$work/into" "fuzz/corpus/$target/found"
  find "fuzz/corpus/$target" -type f -exec cp {} "$work/into/" \;
  ls "$work/into" | sort >"$work/before"
  # A copy: a run that goes on meanwhile replaces the inputs it shortens.
  cp -r "$found" "$work/found"
  if ! "$binary" -merge=1 -use_counters=0 "$work/into" "$work/found" >"$work/log" 2>&1; then
    tail -n 20 "$work/log" >&2
    exit 1
  fi
  ls "$work/into" | sort >"$work/after"
  added=0
  while read -r name; do
    cp "$work/into/$name" "fuzz/corpus/$target/found/"
    added=$((added + 1))
  done < <(comm -13 "$work/before" "$work/after")
  echo "$target: $added found inputs added to fuzz/corpus/$target/found/"
  rm -rf "$work"
done
