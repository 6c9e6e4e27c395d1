#!/usr/bin/env bash
# Builds the release artefacts (the optimised native module and the Windows
# DLL, each with qj412-host beside it) and runs `qj412-host bench` on both:
# natively and under Wine. Writes each run's figures as JSON to build/bench/
# and prints one table of both. `scripts/bench.sh --short` runs the short
# mode (a few seconds each).
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEPREFIX="${WINEPREFIX:-$(pwd)/build/wineprefix}"
source scripts/setup.sh

mode=()
[ "${1:-}" = "--short" ] && mode=(--short)

# The native release build has no sanitizer and no tests.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQJ412_TESTS=OFF >/dev/null
cmake --build build/release -j 8 --target qj412-host >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j 8 --target qj412-host >/dev/null

mkdir -p build/bench
status=0
echo "native: build/release/qj412_extension.so" >&2
build/release/qj412-host bench "${mode[@]}" --json >build/bench/native.json || status=1
echo "win32: build/win32/qj412_extension.dll under Wine" >&2
(cd build/win32 && wine ./qj412-host.exe bench "${mode[@]}" --json) >build/bench/win32.json || status=1

python3 - build/bench/native.json build/bench/win32.json <<'PY' | tee build/bench/table.txt
import json, math, sys

runs = [json.load(open(path)) for path in sys.argv[1:]]
def number(value):
    if value is None:
        return "-"
    if abs(value) >= 100:
        return "%.0f" % value
    if abs(value) >= 1:
        return "%.2f" % value
    return "%.3g" % value
def target(figure):
    if figure["target"] is None:
        return ""
    return figure["target"] + ("" if figure["met"] else " (NOT MET)")
header = "%-62s %9s %6s   %9s %6s   %s" % ("figure", "native", "ratio", "wine", "ratio", "target native / wine")
print(header)
print("-" * len(header))
byKey = [{f["key"]: f for f in run["figures"]} for run in runs]
for figure in runs[0]["figures"]:
    key = figure["key"]
    other = byKey[1].get(key, {})
    label = figure["label"] + (" [%s]" % figure["unit"] if figure["unit"] else "")
    targets = target(figure)
    if other and target(other) != targets:
        targets += " / " + target(other)
    print("%-62s %9s %6s   %9s %6s   %s" % (label[:62], number(figure["value"]), number(figure["ratio"]),
          number(other.get("value")), number(other.get("ratio")), targets))
print("\nratio: the figure over the same measurement of the bare hand-off in the same run;")
print("latencies with the host's idle loop passing every %d ms." % runs[0]["idle_period_ms"])
PY
exit $status
