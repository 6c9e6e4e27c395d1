// A burst of pan clicks in a tight loop: the longest single call, the slow
// calls, the time until the last click is applied, how that time grows with
// the burst, and whether the pan ends where the step rules put it; beside a
// burst of bare hand-offs.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "qj412host/bench/bench_run.h"
#include "simhost/core/sim_wait.h"
#include "simhost/surface/sim_device_vocabulary.h"

namespace Corvalune::Host {

namespace {

struct Burst {
  double longest = 0;         // us
  int slow = 0;               // calls longer than 50 us
  double applied = kNoValue;  // us from the first call to the pass that applied the last
  bool exact = false;
};

// `calls` calls of `call` timed one by one; then an idle period at a time
// until `applied` holds (at most `boundMs`).
Burst timedBurst(int calls, const std::function<void(int)>& call,
                 const std::function<bool()>& applied, int boundMs) {
  Burst burst;
  const auto start = BenchClock::now();
  for (int i = 0; i < calls; ++i) {
    const auto before = BenchClock::now();
    call(i);
    const double took = microseconds(BenchClock::now() - before);
    burst.longest = std::max(burst.longest, took);
    if (took > 50.0) ++burst.slow;
  }
  Sim::pause(kIdlePeriodMs);
  Sim::waitUntil(
      [&] {
        if (!applied()) return false;
        burst.applied = microseconds(BenchClock::now() - start);
        return true;
      },
      boundMs, kIdlePeriodMs);
  return burst;
}

// The pan starts at its end, where the clockwise clicks hold it; the three
// counter-clockwise clicks at the end move it back by three fine steps of
// 1/200 of its range however the idle passes batch the clicks (a batch
// counts only the movement since its last change of direction), and only
// if each of them arrives once, after all the others. A lost clockwise
// click cannot show: at the end of the range the step rules drop it too.
Burst panBurst(BenchRun& run, int clicks) {
  Sim::SimParameter& pan = run.pan();
  const double expected =
      pan.getMax() -
      3.0 * static_cast<double>(static_cast<float>(pan.getMax() - pan.getMin())) / 200.0;
  run.settle();
  pan.setCurrent(pan.getMax());
  auto click = [&](int i) {
    run.controlInput(run.panRow, i < clicks - 3 ? Sim::kOneClickOn : Sim::kOneClickBack);
  };
  auto applied = [&] {
    run.pass();
    return std::fabs(pan.value() - expected) < 1e-4;
  };
  Burst burst = timedBurst(clicks, click, applied, 30000);
  // Nothing more arrives afterwards.
  run.settle(20);
  burst.exact = std::fabs(pan.value() - expected) < 1e-4;
  return burst;
}

Burst bareBurst(BareHandoff& bare, int values) {
  const std::uint64_t target = bare.handled() + static_cast<std::uint64_t>(values);
  Burst burst = timedBurst(
      values, [&](int i) { bare.post(i); }, [&] { return bare.handled() >= target; }, 60000);
  burst.exact = bare.handled() == target && bare.last() == values - 1;
  return burst;
}

}  // namespace

void measureBurst(BenchRun& run) {
  const int clicks = run.options.quick ? 20000 : 100000;
  const Burst small = panBurst(run, clicks / 10);
  const Burst big = panBurst(run, clicks);
  const Burst bareBig = bareBurst(run.bare, clicks);
  const std::string n = std::to_string(clicks);
  FigureTable& table = run.table;
  FigureTable::judge(
      table.add("burst_longest_control_input_us", "burst of " + n + " clicks: longest controlInput",
                "us", big.longest, bareBig.longest),
      kNative ? "<= 50 us" : "(none under Wine)", !kNative || big.longest <= 50.0, kNoValue);
  table.add("burst_slow_calls", "burst of " + n + " clicks: controlInput calls longer than 50 us",
            "", big.slow, bareBig.slow);
  table.add("burst_applied_ms", "burst of " + n + " clicks: last click applied after", "ms",
            big.applied / 1000.0, bareBig.applied / 1000.0);
  const double linearity = (big.applied / clicks) / (small.applied / (clicks / 10));
  FigureTable::judge(table.add("burst_linearity",
                               "burst: time per click, " + n + " vs " + std::to_string(clicks / 10),
                               "x", linearity),
                     "linear (<= 1.5)", linearity <= 1.5, 5.0);
  const bool exact = big.exact && small.exact;
  FigureTable::judge(table.add("burst_exact", "burst: parameter ends where the step rules put it",
                               "yes/no", exact ? 1.0 : 0.0),
                     "yes", exact, kNoValue);
  if (!exact || !bareBig.exact) run.failed = true;
}

}  // namespace Corvalune::Host
