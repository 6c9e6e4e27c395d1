#!/usr/bin/env bash
# Builds the release artefacts (the optimised native module and the Windows
# DLL, each with qj412-host beside it) and runs `qj412-host bench` on both:
# natively and under Wine. Writes each run's figures as JSON to build/bench/
# and prints one table of both. `scripts/bench.sh --short` runs the short
# mode (a few seconds each).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

mode=()
[ "${1:-}" = "--short" ] && mode=(--short)

# The release presets: the optimised native module and the DLL.
for preset in native win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j 8 --target qj412-host >/dev/null  # and the module it loads
done

# Wine runs in the build folder's own prefix, as for the tests.
prefix="$(pwd)/build/win32/wineprefix"
wine_session() {
  cmake -DACTION="$1" -DWINEPREFIX="$prefix" -DWINEBOOT="$(command -v wineboot)" \
    -DWINESERVER="$(command -v wineserver)" -P cmake/wine_prefix.cmake >/dev/null
}
wine_session start
trap 'wine_session stop' EXIT

mkdir -p build/bench
status=0
echo "native: build/native/qj412_extension.so" >&2
build/native/qj412-host bench "${mode[@]}" --json >build/bench/native.json || status=1
echo "win32: build/win32/qj412_extension.dll under Wine" >&2
(cd build/win32 && WINEPREFIX="$prefix" WINEDEBUG=-all wine ./qj412-host.exe bench "${mode[@]}" --json) >build/bench/win32.json || status=1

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
exit "$status"
