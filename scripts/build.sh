#!/usr/bin/env bash
# Builds the module's release artefacts, optimised and without sanitizers:
# build/native/qj412_extension.so (Linux) and build/win32/qj412_extension.dll
# (32-bit Windows).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

for preset in native win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset-module"
done

echo "Built:"
echo "  $(pwd)/build/native/qj412_extension.so"
echo "  $(pwd)/build/win32/qj412_extension.dll"
