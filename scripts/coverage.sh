#!/usr/bin/env bash
# What the fuzz corpora reach in the module: builds the fuzz targets with
# clang's source-based coverage (-fprofile-instr-generate -fcoverage-mapping,
# no sanitizers), runs every target once over each input of its corpora
# (libFuzzer's -runs=0), and prints with llvm-cov the lines and regions of
# src/ covered, one row per folder, the last line the total:
#
#   src/: 87.1 % of lines
#
#   scripts/coverage.sh                       # the seeds in fuzz/corpus/<target>/
#   COVERAGE_CORPORA=found scripts/coverage.sh  # also what fuzz runs kept (build/fuzz/corpus)
#   COVERAGE_DETAILS=1 scripts/coverage.sh    # also the lines never run, file by file
#
# What is measured: the files of src/ that the fuzz targets link, which are
# the module's layers as the module links them, without the loadable
# module's own entry points (module/exports.cpp, platform/posix/module.cpp:
# the targets call the factory directly; the unit tests load the module).
# Two files are left out of the total, shown apart under it, since no input
# can reach them by design:
#   src/platform/posix/process.cpp   the host's process functions (starting
#       and awaiting processes, thread states, processor time, resident
#       memory) for the simulated host, validate and the tests; the module
#       links them with its whole platform layer and calls currentProcessId
#       alone.
#   src/service/parameter_controller_pickup.cpp   absolute input with
#       pickup: no caller in the module selects it (its unit tests cover it).
#
# The build goes to build/coverage (COVERAGE_BUILD_DIR to change it), at
# most COVERAGE_JOBS (default 6) compilations at a time; the profiles and the
# report to build/coverage/report/.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"

build="${COVERAGE_BUILD_DIR:-build/coverage}"
targets="${FUZZ_TARGETS:-remote_session host_answers queue_messages}"
found="${FUZZ_BUILD_DIR:-build/fuzz}/corpus"

# The llvm tools that match the compiler.
version="$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)"
pick() {
  if command -v "$1-$version" >/dev/null; then echo "$1-$version"; else echo "$1"; fi
}
profdata="$(pick llvm-profdata)"
cov="$(pick llvm-cov)"
for tool in clang++ "$profdata" "$cov"; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is needed for the coverage report (apt-get install clang llvm)" >&2
    exit 1
  fi
done

flags="-fprofile-instr-generate -fcoverage-mapping"
mkdir -p "$build"
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
         -DCMAKE_CXX_COMPILER=clang++ -DQJ412_SANITIZE= -DQJ412_FUZZ=ON \
         "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" &&
       nice cmake --build "$build" -j "${COVERAGE_JOBS:-6}" --target $(printf 'fuzz_%s ' $targets); } \
       >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  echo "The coverage build failed (whole log: $build/build.log)" >&2
  exit 1
fi

report="$build/report"
rm -rf "$report"
mkdir -p "$report"
objects=()
for target in $targets; do
  corpora=("fuzz/corpus/$target")
  if [ "${COVERAGE_CORPORA:-seeds}" = found ] && [ -d "$found/$target" ]; then
    corpora+=("$found/$target")
  fi
  binary="$build/fuzz/fuzz_$target"
  # One profile per process; the module's threads write into the same one.
  if ! LLVM_PROFILE_FILE="$report/$target-%p.profraw" "$binary" -runs=0 "${corpora[@]}" \
       >"$report/$target.log" 2>&1; then
    tail -n 20 "$report/$target.log" >&2
    echo "fuzz_$target failed on its corpus (log: $report/$target.log)" >&2
    exit 1
  fi
  inputs="$(sed -n 's/^#\([0-9]*\).*INITED.*/\1/p' "$report/$target.log" | tail -n 1)"
  echo "fuzz_$target: ${inputs:-0} inputs of ${corpora[*]}"
  objects+=(-object "$binary")
done
"$profdata" merge -sparse "$report"/*.profraw -o "$report/all.profdata"

# Every source file of src/ that the targets link; the per-file summary
# (lines, then regions) is summed per folder below.
"$cov" export -summary-only -instr-profile="$report/all.profdata" "${objects[@]:1}" \
  "$repo/src" >"$report/summary.json"
python3 - "$report/summary.json" "$repo/src/" <<'EOF'
import collections, json, sys

summary, root = sys.argv[1], sys.argv[2]
# Unreachable by design (see the header); shown apart, not in the total.
LEFT_OUT = ("platform/posix/process.cpp", "service/parameter_controller_pickup.cpp")
folders = collections.OrderedDict()
left_out = collections.OrderedDict()
total = [0, 0, 0, 0]
for entry in json.load(open(summary))["data"][0]["files"]:
    name = entry["filename"]
    if not name.startswith(root):
        continue
    relative = name[len(root):]
    folder = "src/" + (relative.split("/", 1)[0] if "/" in relative else "")
    lines, regions = entry["summary"]["lines"], entry["summary"]["regions"]
    numbers = (lines["covered"], lines["count"], regions["covered"], regions["count"])
    if relative in LEFT_OUT:
        left_out["src/" + relative] = numbers
        continue
    counts = folders.setdefault(folder, [0, 0, 0, 0])
    for i, n in enumerate(numbers):
        counts[i] += n
        total[i] += n

def percent(part, whole):
    return 100.0 * part / whole if whole else 100.0

print("%-26s %15s %8s %17s %8s" % ("folder", "lines", "", "regions", ""))
for folder in sorted(folders):
    c = folders[folder]
    print("%-26s %7d / %-6d %6.1f %% %8d / %-6d %6.1f %%" %
          (folder, c[0], c[1], percent(c[0], c[1]), c[2], c[3], percent(c[2], c[3])))
print("%-26s %7d / %-6d %6.1f %% %8d / %-6d %6.1f %%" %
      ("all", total[0], total[1], percent(total[0], total[1]), total[2], total[3],
       percent(total[2], total[3])))
if left_out:
    print("left out, unreachable by design:")
    for name, c in left_out.items():
        print("  %-40s %d / %d lines" % (name, c[0], c[1]))
print("src/: %.1f %% of lines" % percent(total[0], total[1]), file=open(sys.argv[1] + ".total", "w"))
EOF
if [ -n "${COVERAGE_DETAILS:-}" ]; then
  "$cov" report -instr-profile="$report/all.profdata" "${objects[@]:1}" "$repo/src"
  "$cov" show -instr-profile="$report/all.profdata" "${objects[@]:1}" "$repo/src" \
    -show-line-counts -region-coverage-lt=0.001 >"$report/uncovered.txt" || true
  echo "Lines never run: $report/uncovered.txt"
fi
cat "$report/summary.json.total"
