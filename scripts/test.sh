#!/usr/bin/env bash
# Builds and runs every test in each configuration, one CMake preset each:
# AddressSanitizer + UndefinedBehaviorSanitizer (asan), ThreadSanitizer
# (tsan), the Windows DLL under Wine (win32) and the optimised Linux module
# (native); and the fuzz targets for a short bounded time each. The
# configurations build one after another, each on every core, and each runs
# its tests as soon as it is built, beside the next one's build; the fuzz
# targets (only they, not the rest of the clang build) are built in turn and
# run for a short bounded time. Fails when any test or fuzz run fails.
# Prints each configuration's wall and CPU time, and the whole command's, at
# its end.
#
# A check runs in the configurations where it shows something, not in all
# (the presets and the tests' CMakeLists.txt say which): the GoogleTest
# suites in asan, tsan and win32, whose optimised Windows build stands for
# the optimised one; the panel's soak in the optimised builds (native and
# win32) and validate's full cycles in native, where what they measure is
# the module's own. The four builds are
# unity builds of the tests and the hosts' libraries (the fuzz build is not,
# so every source still builds on its own); the sanitizer builds use clang.
#
#   scripts/test.sh                    # everything
#   scripts/test.sh asan win32         # those configurations only ("fuzz" is one too)
#   QJ412_FUZZ_SECONDS=60 scripts/test.sh fuzz
#
# Each configuration's output goes to build/test-<name>.log, shown when it
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

cores="$(nproc)"
configurations=("$@")
# The longest tests first: asan's take the longest, the fuzz runs and the
# native tests the least.
[ ${#configurations[@]} -gt 0 ] || configurations=(asan tsan win32 fuzz native)

# One build at a time on every core (and within memory); the tests of the
# configurations built before it use what the build leaves idle.
build_jobs="${QJ412_BUILD_JOBS:-$cores}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$cores}"

mkdir -p build
start_seconds="$(date +%s.%N)"

# The CPU seconds (user + system) on the second line of `times` in the file
# $1: those of the finished children of the shell that ran it. `times` must
# run in that shell itself, written straight to the file: in a pipe or a
# substitution it would run in a new process, which has no children yet.
cpu_of_times() {
  sed -n 2p "$1" | awk '{
    total = 0
    for (i = 1; i <= 2; ++i) {
      split($i, part, "m"); sub("s", "", part[2]); total += part[1] * 60 + part[2]
    }
    printf "%.1f", total
  }'
}

# Writes to $2, every two seconds, the CPU seconds so far of the processes of
# the Wine prefix $1 that run detached from this command (the wineserver and
# Wine's services, which the tests' fixture starts and which `times` never
# sees), each process counted once.
wine_cpu_sampler() {
  exec python3 - "$1" "$2" <<'PY'
import os, sys, time
prefix, out = sys.argv[1].encode(), sys.argv[2]
hz = os.sysconf("SC_CLK_TCK")
seen = {}
while True:
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if b"WINEPREFIX=" + prefix not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # After the command: state, ppid, ... utime (12th), stime (13th).
        if fields[1] == "1":
            seen[pid] = int(fields[11]) + int(fields[12])
    with open(out, "w") as f:
        f.write("%.1f\n" % (sum(seen.values()) / hz))
    time.sleep(2)
PY
}

# The browser test's driver, installed by its setup test into each build
# folder: installed here first, one configuration at a time, since npm runs
# side by side on one cache can stall; the setup test then finds it in place.
panel_test_deps() {
  local folder="build/$1/panel-test"
  [ -d "$folder" ] || return 0
  flock build/.npm.lock scripts/panel-test-deps.sh "$folder"
}

# A configuration's steps: configure and build (then build/test-<name>.built
# tells the next configuration to start its build), then its tests. The build
# preset `fuzz` builds the fuzz targets only; the rest of the clang build is
# `cmake --workflow --preset fuzz`'s, by hand.
configuration_steps() {
  local name="$1" built=0
  { cmake --preset "$name" && cmake --build --preset "$name" -j "$build_jobs"; } || built=$?
  touch "build/test-$name.built"
  [ "$built" -eq 0 ] || return "$built"
  if [ "$name" = fuzz ]; then
    scripts/fuzz.sh "${QJ412_FUZZ_SECONDS:-10}"
  else
    # A test that fails is run once more, and the log keeps both runs: the
    # panel's limits tests under load and the Windows tests' Wine session
    # have failed a run now and then (see the issues); a fault that is real
    # fails both times.
    panel_test_deps "$name" && ctest --preset "$name" --repeat until-pass:2
  fi
}

# One configuration, its summary line in build/test-<name>.time.
run_configuration() {
  local name="$1" log="build/test-$1.log"
  local began status=0 sampler=""
  began="$(date +%s.%N)"
  if [ "$name" = win32 ]; then
    wine_cpu_sampler "$(pwd)/build/win32/wineprefix" "build/test-win32.wine-cpu" &
    sampler=$!
  fi
  configuration_steps "$name" >"$log" 2>&1 || status=$?
  local extra=0
  if [ -n "$sampler" ]; then
    kill "$sampler" 2>/dev/null || true
    wait "$sampler" 2>/dev/null || true
    extra="$(cat build/test-win32.wine-cpu 2>/dev/null || echo 0)"
  fi
  times >"build/test-$name.times"
  local cpu wall
  cpu="$(awk -v a="$(cpu_of_times "build/test-$name.times")" -v b="$extra" \
    'BEGIN { printf "%.1f", a + b }')"
  wall="$(awk -v a="$began" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')"
  echo "$name $status $wall $cpu" >"build/test-$name.time"
  if [ "$status" -eq 0 ]; then
    echo "=== $name: passed (${wall} s, CPU ${cpu} s) ==="
  else
    echo "=== $name: FAILED (log $log) ==="
    tail -n 60 "$log"
  fi
  return "$status"
}

pids=()
for name in "${configurations[@]}"; do
  rm -f "build/test-$name.time" "build/test-$name.built"
  echo "=== $name: started (log build/test-$name.log) ==="
  run_configuration "$name" &
  pids+=($!)
  # The next build starts when this one is done (or has failed).
  while [ ! -e "build/test-$name.built" ] && kill -0 "$!" 2>/dev/null; do sleep 1; done
done
failed=()
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed+=("${configurations[$i]}")
done

# The summary: each configuration's wall and CPU time, and the command's.
minutes() { awk -v c="$1" 'BEGIN { printf "%.1f", c / 60 }'; }
wall="$(awk -v a="$start_seconds" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')"
echo
printf '%-13s %-7s %10s %12s\n' configuration status "wall [s]" "CPU [min]"
total_cpu=0
for name in "${configurations[@]}"; do
  status=1 cwall=- ccpu=0
  [ -f "build/test-$name.time" ] && read -r _ status cwall ccpu <"build/test-$name.time"
  printf '%-13s %-7s %10s %12s\n' "$name" "$([ "$status" = 0 ] && echo passed || echo FAILED)" \
    "$cwall" "$(minutes "$ccpu")"
  total_cpu="$(awk -v a="$total_cpu" -v b="$ccpu" 'BEGIN { printf "%.1f", a + b }')"
done
printf '%-13s %-7s %10s %12s\n' all "" "$wall" "$(minutes "$total_cpu")"
echo "test command: ${wall} s wall, $(minutes "$total_cpu") CPU-minutes on $cores cores"

if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed configurations: ${failed[*]}"
  exit 1
fi
echo "All configurations passed."
