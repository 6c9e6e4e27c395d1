// Rebinding: the idle call that binds the knobs anew after the selection
// moved, with the project's 8 channels and with 1000.

#include <string>
#include <vector>

#include "qj412host/bench/bench_run.h"
#include "simhost/core/sim_wait.h"

namespace Corvalune::Host {

namespace {

// The p50 of the onIdle after each move of the selection between `first`
// and `second`.
double rebindCost(BenchRun& run, int32 first, int32 second) {
  const int rebinds = run.options.quick ? 40 : 200;
  std::vector<double> samples;
  for (int i = 0; i < rebinds; ++i) {
    run.workstation.project().select(i % 2 == 0 ? second : first);
    const auto start = BenchClock::now();
    run.onIdle();
    samples.push_back(microseconds(BenchClock::now() - start));
    // The announcement wakes the remote object's sending thread; let it
    // finish before the next.
    Sim::pause(1);
    run.pass();
  }
  return percentiles(samples).p50;
}

}  // namespace

void measureRebind(BenchRun& run) {
  Sim::SimProject& project = run.workstation.project();
  const double few = rebindCost(run, 0, 1);
  const int32 channels = project.channelCount();
  for (int32 i = channels; i < 1000; ++i) project.addChannel();
  run.settle();
  const double many = rebindCost(run, 500, 999);
  project.select(0);
  run.settle();
  run.table.add("rebind_8_us",
                "rebind, " + std::to_string(channels) + " channels in the project (p50)", "us",
                few);
  FigureTable::judge(
      run.table.add("rebind_1000_us", "rebind, 1000 channels in the project (p50), ratio to 8",
                    "us", many, few),
      "<= 1.2 x with 8", many <= 1.2 * few, 3.0);
}

}  // namespace Corvalune::Host
