#!/usr/bin/env bash
# Fails when a function in qj412host/ or simhost/ is longer than 80 lines
# (signature to closing brace, comments and blank lines included), so that
# the bundled host and the simulated host stay easy to read. Uses
# clang-tidy's function-size check on a build folder's compile commands.
#
#   scripts/function_sizes.sh [BUILD_DIR]     # default build/native
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/native}"
if [ ! -f "$build/compile_commands.json" ]; then
  echo "function_sizes: $build has no compile_commands.json (configure it first)" >&2
  exit 2
fi
config='{Checks: "-*,readability-function-size", CheckOptions: [{key: readability-function-size.LineThreshold, value: 80}]}'
report=$(find qj412host simhost -name '*.cpp' ! -path '*/testdata/*' -print0 |
  xargs -0 -P "$(nproc)" -n 4 clang-tidy --quiet -p "$build" --config="$config" \
    --header-filter='^'"$PWD"'/(qj412host|simhost)/' 2>/dev/null |
  grep -A1 'readability-function-size' | grep -v '^--$' | paste - - | sort -u || true)
if [ -n "$report" ]; then
  echo "$report"
  echo "function_sizes: $(wc -l <<<"$report") function(s) longer than 80 lines"
  exit 1
fi
echo "function_sizes: every function in qj412host/ and simhost/ has 80 lines or fewer"
