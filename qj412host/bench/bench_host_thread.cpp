// The host thread's cost of a call into the module: controlInput of a knob
// click that goes to the service's queue and of a key the host handles,
// back to back and one at a time with the worker asleep, beside the bare
// hand-off.

#include <chrono>
#include <functional>
#include <vector>

#include "qj412host/bench/bench_run.h"
#include "simhost/core/sim_wait.h"

namespace Corvalune::Host {

namespace {

using Clock = BenchClock;

// Mean cost of one call over batches of back-to-back calls; `between` runs
// after every batch.
double backToBack(const BenchRun& run, const std::function<void(int)>& call,
                  const std::function<void()>& between) {
  const int batches = run.options.quick ? 20 : 200;
  constexpr int kBatch = 1000;
  double sum = 0;
  int counter = 0;
  for (int b = 0; b < batches; ++b) {
    const auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) call(counter++);
    sum += microseconds(Clock::now() - start) / kBatch;
    between();
  }
  return sum / batches;
}

// Cost of single calls, each after a real pause of a millisecond.
Percentiles paced(const BenchRun& run, const std::function<void(int)>& call,
                  const std::function<void()>& between) {
  const int calls = run.options.quick ? 300 : 2000;
  std::vector<double> samples;
  samples.reserve(static_cast<std::size_t>(calls));
  for (int i = 0; i < calls; ++i) {
    // One call per millisecond or slower: the worker is asleep again.
    Sim::pause(1);
    const auto start = Clock::now();
    call(i);
    samples.push_back(microseconds(Clock::now() - start));
    between();
  }
  return percentiles(samples);
}

}  // namespace

void measureHostThread(BenchRun& run) {
  auto click = [&](int i) { run.click(i); };
  auto press = [&](int i) { run.press(i); };
  auto post = [&](int i) { run.bare.post(i); };
  auto apply = [&] {
    Sim::pause(1);
    run.pass();
  };
  auto rest = [] { Sim::pause(1); };
  auto nothing = [] {};

  run.bareBackToBack = backToBack(run, post, rest);
  const double clicks = backToBack(run, click, apply);
  const double presses = backToBack(run, press, nothing);
  const Percentiles barePaced = paced(run, post, nothing);
  const Percentiles clicksPaced = paced(run, click, [&] { run.pass(); });
  const Percentiles pressesPaced = paced(run, press, nothing);

  FigureTable& table = run.table;
  const double bare = run.bareBackToBack;
  table.add("handoff_back_to_back_us", "baseline: bare hand-off, back to back (mean)", "us", bare);
  table.add("handoff_paced_p50_us", "baseline: bare hand-off, worker asleep, p50", "us",
            barePaced.p50);
  table.add("handoff_paced_p99_us", "baseline: bare hand-off, worker asleep, p99", "us",
            barePaced.p99);
  table.add("control_back_to_back_us", "controlInput, host-handled control, back to back", "us",
            presses, bare);
  table.add("control_paced_p50_us", "controlInput, host-handled control, paced, p50", "us",
            pressesPaced.p50, barePaced.p50);
  table.add("control_paced_p99_us", "controlInput, host-handled control, paced, p99", "us",
            pressesPaced.p99, barePaced.p99);
  FigureTable::judge(table.add("click_back_to_back_us",
                               "controlInput, knob click posted, back to back", "us", clicks, bare),
                     "<= 1 us", clicks <= 1.0, 100.0);
  const double pacedTarget = kNative ? 5.0 : 10.0;
  FigureTable::judge(
      table.add("click_paced_p50_us", "controlInput, knob click posted, worker asleep, p50", "us",
                clicksPaced.p50, barePaced.p50),
      kNative ? "<= 5 us" : "<= 10 us", clicksPaced.p50 <= pacedTarget, 20.0);
  table.add("click_paced_p99_us", "controlInput, knob click posted, worker asleep, p99", "us",
            clicksPaced.p99, barePaced.p99);
}

}  // namespace Corvalune::Host
