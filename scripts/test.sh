#!/usr/bin/env bash
# Builds and runs every test in the three configurations: native with
# AddressSanitizer and UndefinedBehaviorSanitizer, native with
# ThreadSanitizer, and the Windows DLL's tests under Wine. Fails when any
# test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

jobs="$(nproc)"
failed=()
for preset in native tsan win32; do
  echo "=== $preset ==="
  if cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$jobs" &&
    ctest --preset "$preset" -j "$jobs"; then
    echo "=== $preset: passed ==="
  else
    echo "=== $preset: FAILED ==="
    failed+=("$preset")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed configurations: ${failed[*]}"
  exit 1
fi
echo "All configurations passed."
