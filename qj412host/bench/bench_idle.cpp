// The module at rest: the cost of its onIdle with nothing to do, the
// process's CPU while nothing runs on the host thread, and the period of
// the keep-alive its threads send.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "qj412host/bench/bench_run.h"
#include "simhost/core/sim_wait.h"

namespace Corvalune::Host {

namespace {

// The rate at which a workstation's idle loop runs at rest, for the cost of
// the idle passes beside the module's own threads.
constexpr int kRestIdleRate = 100;
const std::uint8_t kKeepAlive[] = {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x00, 0x01, 0xF7};

// The intervals (ms) between the keep-alive messages from the `from`th
// SysEx message on.
std::vector<double> keepAliveIntervals(const std::vector<Sim::SysExRecord>& sysEx,
                                       std::size_t from) {
  std::vector<double> intervals;
  BenchClock::time_point previous{};
  bool havePrevious = false;
  for (std::size_t i = from; i < sysEx.size(); ++i) {
    const Sim::SysExRecord& record = sysEx[i];
    if (record.bytes.size() != sizeof kKeepAlive ||
        std::memcmp(record.bytes.data(), kKeepAlive, sizeof kKeepAlive) != 0)
      continue;
    if (havePrevious)
      intervals.push_back(std::chrono::duration<double, std::milli>(record.at - previous).count());
    previous = record.at;
    havePrevious = true;
  }
  return intervals;
}

}  // namespace

void measureIdle(BenchRun& run) {
  run.settle();
  const int batches = run.options.quick ? 20 : 100;
  constexpr int kBatch = 1000;
  double sum = 0;
  for (int b = 0; b < batches; ++b) {
    const auto start = BenchClock::now();
    for (int i = 0; i < kBatch; ++i) run.onIdle();
    sum += microseconds(BenchClock::now() - start) / kBatch;
  }
  run.onIdleCost = sum / batches;
  FigureTable::judge(run.table.add("on_idle_us", "onIdle, 13 controllers bound, no input (mean)",
                                   "us", run.onIdleCost, run.bareBackToBack),
                     "<= 1 us", run.onIdleCost <= 1.0, 500.0);
}

void measureRest(BenchRun& run) {
  run.settle();
  const int seconds = run.options.quick ? 2 : 10;
  const std::size_t sysExBefore = run.workstation.framework().sysExMessages().size();
  std::uint64_t cpuStart = 0, cpuEnd = 0;
  const bool cpuKnown = Platform::processCpuMicroseconds(&cpuStart);
  const auto start = BenchClock::now();
  // Nothing runs on the host thread: only the module's own threads.
  Sim::pause(seconds * 1000);
  const auto end = BenchClock::now();
  Platform::processCpuMicroseconds(&cpuEnd);
  const double wall = microseconds(end - start);
  const double percent =
      cpuKnown ? 100.0 * static_cast<double>(cpuEnd - cpuStart) / wall : kNoValue;
  FigureTable& table = run.table;
  FigureTable::judge(table.add("rest_cpu_percent",
                               "at rest, one controller, " + std::to_string(seconds) +
                                   " s: CPU of one core (the module's threads)",
                               "%", percent),
                     "<= 0.01 %", percent <= 0.01, 1.0);
  const double withIdle = percent + 100.0 * run.onIdleCost * kRestIdleRate / 1e6;
  table.add("rest_cpu_with_idle_percent",
            "at rest, with the host's onIdle at " + std::to_string(kRestIdleRate) + " Hz added",
            "%", withIdle);

  const std::vector<double> intervals =
      keepAliveIntervals(run.workstation.framework().sysExMessages(), sysExBefore);
  table.add("keepalive_period_ms",
            "keep-alive period (mean of " + std::to_string(intervals.size()) + " intervals)", "ms",
            mean(intervals));
  table.add("keepalive_jitter_ms", "keep-alive jitter (largest distance from 1000 ms)", "ms",
            largestDistance(intervals, 1000.0));
}

}  // namespace Corvalune::Host
