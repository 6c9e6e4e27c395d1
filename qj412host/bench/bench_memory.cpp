// The process's resident memory before and after a long run of knob
// clicks: the module keeps nothing per click.

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "qj412host/bench/bench_run.h"
#include "simhost/core/sim_wait.h"

namespace Corvalune::Host {

namespace {

// `count` clicks in batches, each batch applied by an idle pass.
void clickBatches(BenchRun& run, int count) {
  constexpr int kBatch = 1000;
  for (int done = 0; done < count; done += kBatch) {
    for (int i = 0; i < kBatch; ++i) run.click(i);
    Sim::pause(1);
    run.pass();
  }
  run.settle();
}

}  // namespace

void measureMemory(BenchRun& run) {
  const int clicks = run.options.quick ? 100000 : 1000000;
  // Warmed up first, so that the allocator's first blocks are in place.
  clickBatches(run, 20000);
  std::uint64_t before = 0, after = 0;
  const bool known = Platform::residentBytes(&before);
  clickBatches(run, clicks);
  Platform::residentBytes(&after);
  const double growth =
      known ? (static_cast<double>(after) - static_cast<double>(before)) / 1024.0 : kNoValue;
  run.table.add("resident_before_kib", "resident memory before the clicks", "KiB",
                static_cast<double>(before) / 1024.0);
  Figure& figure = run.table.add(
      "resident_growth_kib", "resident memory growth over " + std::to_string(clicks) + " clicks",
      "KiB", growth);
  // A sanitizer's allocator keeps freed blocks in quarantine, so there the
  // growth says nothing about the module.
  FigureTable::judge(figure, kSanitized ? "(not judged under a sanitizer)" : "within +-64 KiB",
                     kSanitized || std::fabs(growth) <= 64.0, kSanitized ? kNoValue : 1024.0);
}

}  // namespace Corvalune::Host
