#!/usr/bin/env bash
# Builds and runs every test in each configuration, one CMake workflow preset
# each: AddressSanitizer + UndefinedBehaviorSanitizer (asan), ThreadSanitizer
# (tsan), the Windows DLL under Wine (win32) and the optimised Linux module
# (native); then the fuzz targets for a short bounded time each. Fails when
# any test or fuzz run fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

failed=()
for preset in asan tsan win32 native; do
  echo "=== $preset ==="
  if cmake --workflow --preset "$preset"; then
    echo "=== $preset: passed ==="
  else
    echo "=== $preset: FAILED ==="
    failed+=("$preset")
  fi
done

# The fuzz targets, all at once for a short bounded time from the seeds in
# fuzz/corpus/ (an hour by hand: FUZZ_JOBS=4 scripts/fuzz.sh 3600).
echo "=== fuzz ==="
if scripts/fuzz.sh "${QJ412_FUZZ_SECONDS:-10}"; then
  echo "=== fuzz: passed ==="
else
  echo "=== fuzz: FAILED ==="
  failed+=(fuzz)
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed configurations: ${failed[*]}"
  exit 1
fi
echo "All configurations passed."
